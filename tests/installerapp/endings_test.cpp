// How the installer window ends: the game start, and the start of a new mini
// downloader. The programs started are small scripts that record their
// arguments.
#include "InstallerTestSupport.h"

#include "platform/NamedMutex.h"
#include "worker/RunMutex.h"

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

using installer_test::ProcessEventsUntil;
using installer_test::ReadLines;
using installer_test::ScriptedWorker;
using installer_test::WindowFixture;
using installer_test::WriteRecordingProgram;

class EndingsTest : public WindowFixture {
protected:
    QString Record() const { return FilePath(QStringLiteral("started.txt")); }
    QPushButton* StartButton() const {
        return window->findChild<QPushButton*>(QStringLiteral("bt_start"));
    }
};

TEST_F(EndingsTest, GameStartsFromTheInstallFolderWithOvts) {
    WriteRecordingProgram(FilePath(QStringLiteral("Bin32/tavro2main.exe")), Record());
    ASSERT_TRUE(QDir().mkpath(FilePath(QStringLiteral("launcher/torrents"))));
    MakeWindow({}, [](ScriptedWorker& w) { emit w.SigGameReady(); });
    window->show();
    window->StartPatch(QDir(Folder()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !StartButton()->isHidden(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Worker().isFinished(); }));

    // The path field names another folder: the game still starts from the
    // folder the worker patched.
    const QString elsewhere = FilePath(QStringLiteral("elsewhere"));
    WriteRecordingProgram(elsewhere + QStringLiteral("/Bin32/tavro2main.exe"),
                          FilePath(QStringLiteral("wrong.txt")));
    window->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(elsewhere);

    QTest::mouseClick(StartButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QDir(FilePath(QStringLiteral("launcher"))).exists())
        << "the work folder goes once the game starts";
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(Record()); }));
    EXPECT_EQ(ReadLines(Record()),
              (QStringList{FilePath(QStringLiteral("Bin32/tavro2main.exe")), "ovts"}));
    EXPECT_FALSE(QFile::exists(FilePath(QStringLiteral("wrong.txt"))));
}

TEST_F(EndingsTest, GameStartWaitsForTheWorkerToEnd) {
    WriteRecordingProgram(FilePath(QStringLiteral("Bin32/tavro2main.exe")), Record());
    ASSERT_TRUE(QDir().mkpath(FilePath(QStringLiteral("launcher"))));
    // Game ready, then the worker still has work to do (a check after an
    // error, for instance).
    MakeWindow({}, [](ScriptedWorker& w) {
        emit w.SigGameReady();
        w.Hold();
    });
    window->show();
    window->StartPatch(QDir(Folder()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !StartButton()->isHidden(); }));

    QTest::mouseClick(StartButton(), Qt::LeftButton);
    EXPECT_FALSE(StartButton()->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QDir(FilePath(QStringLiteral("launcher"))).exists())
        << "nothing is released while the worker runs";
    EXPECT_FALSE(window->Worker().IsAborted()) << "the worker finishes its work";

    scripted->Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(Record()); }));
    EXPECT_EQ(ReadLines(Record()).mid(1), QStringList{"ovts"});
    EXPECT_FALSE(QDir(FilePath(QStringLiteral("launcher"))).exists());
}

TEST_F(EndingsTest, ClosingWhileAGameStartWaitsStartsNothing) {
    WriteRecordingProgram(FilePath(QStringLiteral("Bin32/tavro2main.exe")), Record());
    MakeWindow({QStringLiteral("확인")}, [](ScriptedWorker& w) {
        emit w.SigGameReady();
        w.Hold();
    });
    window->show();
    window->StartPatch(QDir(Folder()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !StartButton()->isHidden(); }));
    QTest::mouseClick(StartButton(), Qt::LeftButton);
    window->close();
    EXPECT_TRUE(window->Worker().isFinished());
    QCoreApplication::processEvents();
    // Anything started would have been started by now, on this thread.
    EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(EndingsTest, NewMiniDownloaderStartsWithoutArgumentsOnceTheRunMutexIsFree) {
    // The mini downloader takes the run mutex "Tavro2" at its start: this
    // one records its arguments and whether the mutex was free.
    const QString run = FilePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    QFile::setPermissions(run,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    const QString lockFile =
        run + "/" + QString::fromStdString(platform::NamedMutex::FileNameFor("Tavro2"));
    {
        QFile mini(FilePath(QStringLiteral("tavro2.exe")));
        ASSERT_TRUE(mini.open(QIODevice::WriteOnly));
        mini.write(QStringLiteral("#!/usr/bin/env python3\n"
                                  "import fcntl, os, sys\n"
                                  "state = 'free'\n"
                                  "with open('%1', 'a+') as f:\n"
                                  "    try:\n"
                                  "        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)\n"
                                  "    except OSError:\n"
                                  "        state = 'held'\n"
                                  "with open('%2.part', 'w') as out:\n"
                                  "    out.write('\\n'.join(sys.argv + [state]) + '\\n')\n"
                                  "os.rename('%2.part', '%2')\n")
                       .arg(lockFile, Record())
                       .toUtf8());
        mini.close();
        mini.setPermissions(mini.permissions() | QFileDevice::ExeOwner);
    }
    MakeWindow({}, [&](ScriptedWorker& w) {
        // As the patch run: the mutex is held for the run, and the run ends
        // a moment after its signal.
        RunMutex mutex;
        emit w.SigExecMiniLauncher();
        QThread::msleep(300);
    });
    window->show();
    window->StartPatch(QDir(Folder()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(Record()); }));
    EXPECT_EQ(ReadLines(Record()), (QStringList{FilePath(QStringLiteral("tavro2.exe")), "free"}));
}

} // namespace
