#pragma once

// The harness that installs a sample game (SampleGame.h) and its runs.

#include "tests/e2e/SampleGame.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// One signal as the harness recorded it.
struct Event {
    QString name;
    QStringList arguments;
};

// Runs of the harness on one install folder, with the test's own registry
// and runtime folders.
class Installer {
public:
    Installer(const QString& folder, const SampleGame& game)
        : m_install(folder + "/install"), m_events(folder + "/events.txt"),
          m_snapshot(folder + "/after-run") {
        QDir().mkpath(m_install);
        QDir().mkpath(folder + "/config");
        QDir().mkpath(folder + "/run");
        QFile::setPermissions(folder + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("TAVRO_INFO_SERVER_URL", game.InfoUrl());
        m_environment.insert("XDG_CONFIG_HOME", folder + "/config");
        m_environment.insert("XDG_RUNTIME_DIR", folder + "/run");
        m_environment.insert("no_proxy", "127.0.0.1");
        m_environment.insert("NO_PROXY", "127.0.0.1");
    }

    QString InstallFolder() const { return m_install; }

    // Later runs fetch from another publisher.
    void UseGame(const SampleGame& game) {
        m_environment.insert("TAVRO_INFO_SERVER_URL", game.InfoUrl());
    }

    // The publisher's mini downloader, as the player's folder holds it.
    void PlaceMiniDownloader(const SampleGame& game) const {
        QFile::remove(m_install + "/tavro2.exe");
        EXPECT_TRUE(QFile::copy(game.Site() + "/info/tavro2.exe_", m_install + "/tavro2.exe"));
    }

    // Starts the harness and kills it (SIGKILL) once `when` holds for the
    // events recorded so far; false when the run ended before that.
    bool RunHarnessAndKill(const std::function<bool(const std::vector<Event>&)>& when,
                           const QStringList& more = {}) {
        QFile::remove(m_events);
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(HARNESS_PROGRAM, Arguments(more));
        while (!process.waitForFinished(20)) {
            if (when(Events())) {
                process.kill();
                process.waitForFinished();
                return true;
            }
        }
        return false;
    }
    const QProcessEnvironment& Environment() const { return m_environment; }

    // The harness's arguments for this install folder.
    QStringList Arguments(const QStringList& more) const {
        return QStringList{"--folder",        m_install,  "--engine",
                           PAK_MODULE_FOLDER, "--events", m_events} +
               more;
    }

    // One run of the harness to its end; the events it recorded.
    std::vector<Event> RunHarness(const QStringList& more = {}, int timeoutMs = 300000) {
        QFile::remove(m_events);
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(HARNESS_PROGRAM, Arguments(more));
        EXPECT_TRUE(process.waitForFinished(timeoutMs)) << "the harness did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return Events();
    }

    std::vector<Event> Events() const {
        std::vector<Event> events;
        QFile file(m_events);
        if (!file.open(QIODevice::ReadOnly))
            return events;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList parts = QString::fromUtf8(line).split('\t');
            events.push_back({parts.takeFirst(), parts});
        }
        return events;
    }

    // A run followed by the launcher's file check on the same worker, with
    // the install folder copied in between: the copy shows what the run
    // itself left, before the check could repair anything.
    std::vector<Event> RunThenCheck(const SampleGame& game, const QStringList& more = {}) {
        QDir(m_snapshot).removeRecursively();
        m_requestsBefore = game.Requests().size();
        return RunHarness(QStringList{"--then-check", "--snapshot", m_snapshot} + more);
    }

    // The differences between the install folder and the publisher's newest game.
    QString CompareWith(const SampleGame& game) const { return Compare(game, m_install); }
    // The same for the install folder as the last RunThenCheck's run left it.
    QString CompareRunWith(const SampleGame& game) const { return Compare(game, m_snapshot); }

    // What the last RunThenCheck did beyond the run and one check that finds
    // nothing wrong: a file check inside the run (its fall-back), a repair
    // pak fetched, a file deleted by the check. Empty when nothing.
    QString RepairsAfterRun(const SampleGame& game, const std::vector<Event>& events) const {
        QStringList found;
        const std::vector<std::string> requests = game.Requests();
        int lists = 0;
        for (size_t i = m_requestsBefore; i < requests.size(); ++i) {
            const QString line = QString::fromStdString(requests[i]);
            if (line.contains("filechk.xml"))
                ++lists;
            else if (line.contains("/file/"))
                found << "repair pak fetched: " + line;
        }
        if (lists != 1)
            found << QString("the check-file list was fetched %1 times").arg(lists);
        bool checking = false;
        bool snapshot = false;
        for (const Event& event : events) {
            snapshot =
                snapshot || (event.name == "Snapshot" && event.arguments.value(0) == "copied");
            checking = checking || event.name == "CheckStarted";
            if (checking && event.name == "SigLog" &&
                event.arguments.value(0).startsWith("deleting"))
                found << "the check replaced: " + event.arguments.value(0);
        }
        if (!snapshot)
            found << "no copy of the folder was taken after the run";
        return found.join('\n');
    }

private:
    static QString Compare(const SampleGame& game, const QString& folder) {
        const ProcessResult compared = Run("python3", {COMPARE_SCRIPT, game.Expected(), folder});
        return compared.exitCode == 0
                   ? QString()
                   : compared.output + "(exit code " + QString::number(compared.exitCode) + ")";
    }

    QString m_install;
    QString m_events;
    QString m_snapshot;
    size_t m_requestsBefore = 0;
    QProcessEnvironment m_environment;
};

// Waits up to ten seconds for the condition.
inline bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return condition();
}

inline int Count(const std::vector<Event>& events, const QString& name) {
    int n = 0;
    for (const Event& event : events)
        n += event.name == name;
    return n;
}

inline QStringList Texts(const std::vector<Event>& events, const QString& name) {
    QStringList texts;
    for (const Event& event : events)
        if (event.name == name)
            texts << event.arguments.value(0);
    return texts;
}

} // namespace e2e
