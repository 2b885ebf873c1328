#pragma once

// The installer window in a test: a temporary program folder as the current
// folder, the registry key in a temporary config folder, scripted boxes and,
// where a test needs one, a worker of its own in place of the patch worker.

#include "appkit/ScriptedMessageBoxes.h"
#include "installerapp/ovinstaller.h"
#include "worker/LauncherThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>

#include "tests/worker/WorkerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace installer_test {

// Runs the event loop until the condition holds or the time is up; windows
// get longer than the worker's tests.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return ::ProcessEventsUntil(condition, timeoutMs);
}

// A shell script that records its path and arguments, one per line, in
// `record` when it runs (complete once the file has its name).
inline QByteArray RecordingScript(const QString& record) {
    return QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '%1.part'\n"
                          "mv '%1.part' '%1'\n")
        .arg(record)
        .toUtf8();
}

// Writes RecordingScript(record) as a program at `path`.
inline void WriteRecordingProgram(const QString& path, const QString& record,
                                  bool executable = true) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RecordingScript(record));
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

inline QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A worker whose run is a script, standing in for the run modes; it asks
// and waits through the real wait record of the window that owns it.
class ScriptedWorker : public LauncherThread {
public:
    using LauncherThread::LauncherThread;
    std::function<void(ScriptedWorker&)> script;

    // Lets a script wait for the test: Hold() blocks the worker until the
    // test calls Release() or the worker is aborted.
    void Hold() {
        while (!IsAborted() && !m_release.tryAcquire(1, 10)) {
        }
    }
    void Release() { m_release.release(); }

protected:
    void run() override {
        if (script)
            script(*this);
    }

private:
    QSemaphore m_release;
};

// A program folder as the current folder and the registry key of this test.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_folder.path());
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_folder.filePath(QStringLiteral("config")));
    }
    void TearDown() override {
        window.reset();
        QDir::setCurrent(m_previous);
    }

    QString Folder() const { return m_folder.path(); }
    QString FilePath(const QString& name) const { return m_folder.filePath(name); }

    // Builds the window with scripted boxes; with a script, the window's
    // worker runs it instead of a patch run.
    void MakeWindow(const QStringList& answers = {},
                    std::function<void(ScriptedWorker&)> script = nullptr) {
        ovinstaller::WorkerFactory factory;
        if (script) {
            factory = [this, script](ReplyWait* wait, QObject* parent) {
                auto worker = std::make_unique<ScriptedWorker>(wait, parent);
                worker->script = script;
                scripted = worker.get();
                record = wait;
                return std::unique_ptr<LauncherThread>(std::move(worker));
            };
        }
        window =
            std::make_unique<ovinstaller>(nullptr, Qt::Window | Qt::FramelessWindowHint, factory);
        auto owned = std::make_unique<appkit::ScriptedMessageBoxes>(answers);
        boxes = owned.get();
        window->SetMessageBoxes(std::move(owned));
    }

    std::unique_ptr<ovinstaller> window;
    appkit::ScriptedMessageBoxes* boxes = nullptr;
    ScriptedWorker* scripted = nullptr;
    ReplyWait* record = nullptr; // the window's wait record, with a scripted worker

private:
    QTemporaryDir m_folder;
    QString m_previous;
};

} // namespace installer_test
