#pragma once

// A launcher window in a folder of its own: the folder is the current one
// (as start-up makes the program's folder), the registry and the run mutex
// live in it, and every box is scripted and recorded.

#include "appkit/ScriptedMessageBoxes.h"
#include "launcherapp/LauncherWindow.h"
#include "tests/transfer/PublisherProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace launcher_test {

// Runs the event loop until `condition` holds or ten seconds have passed.
inline bool ProcessUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes,
                      QFileDevice::Permissions permissions = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (permissions != QFileDevice::Permissions())
        QFile::setPermissions(path, permissions);
}

// A shell script that writes its arguments, each ended by a NUL byte, to
// `record` (in one step: the file appears complete).
inline QByteArray RecordingScript(const QString& record) {
    const QByteArray path = record.toUtf8();
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\000' \"$a\"; done > '" + path +
           ".part'\nmv '" + path + ".part' '" + path + "'\n";
}

// The arguments a recording script wrote.
inline QStringList RecordedArguments(const QString& record) {
    QList<QByteArray> parts = ReadAll(record).split('\0');
    if (!parts.isEmpty() && parts.back().isEmpty())
        parts.removeLast();
    QStringList arguments;
    for (const QByteArray& part : parts)
        arguments << QString::fromUtf8(part);
    return arguments;
}

inline constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        m_previous = QDir::currentPath();
        QDir().mkpath(folder.filePath("config"));
        QDir().mkpath(folder.filePath("run"));
        QFile::setPermissions(folder.filePath("run"), kExecutable);
        qputenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", folder.filePath("run").toUtf8());
        qputenv("no_proxy", "127.0.0.1");
        QDir().mkpath(folder.filePath("game"));
        ASSERT_TRUE(QDir::setCurrent(folder.filePath("game")));
        window = std::make_unique<ovlauncher>(boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
    }

    void TearDown() override {
        window.reset();
        QDir::setCurrent(m_previous);
    }

    QString Game(const QString& name = {}) const {
        return folder.filePath("game") + (name.isEmpty() ? QString() : "/" + name);
    }

    // Shows the window as the active one, so that its shortcuts work.
    void ShowActive() {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Starts the worker on a publisher that never finishes sending the
    // launcher file list: it runs, and stays in its first download, until
    // it is stopped.
    void StartHangingWorker() {
        QDir().mkpath(folder.filePath("site/info"));
        WriteFile(folder.filePath("site/info/minilauncher.lst"), QByteArray(4096, ' '));
        m_publisher = std::make_unique<testing_support::PublisherProcess>(
            folder.filePath("site").toStdString(),
            std::vector<std::string>{"/info/minilauncher.lst stall-after=16"});
        qputenv("TAVRO_INFO_SERVER_URL", QByteArray::fromStdString(m_publisher->Url("/info/")));
        window->Worker().SetEngineModuleFolder(QStringLiteral(PAK_MODULE_FOLDER));
        window->StartPatch();
        ASSERT_TRUE(window->Worker().isRunning());
    }

    QTemporaryDir folder;
    appkit::ScriptedMessageBoxes boxes;
    std::unique_ptr<ovlauncher> window;

private:
    QString m_previous;
    std::unique_ptr<testing_support::PublisherProcess> m_publisher;
};

} // namespace launcher_test
