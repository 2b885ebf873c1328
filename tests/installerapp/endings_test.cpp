// How the installer window ends: the game start, and the start of a new mini
// downloader. The programs started are small scripts that record their
// arguments.
#include "InstallerTestSupport.h"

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

TEST_F(EndingsTest, NewMiniDownloaderStartsWithoutArgumentsOnceTheWorkerEnded) {
    WriteRecordingProgram(FilePath(QStringLiteral("tavro2.exe")), Record());
    std::atomic<bool> workerEnded{false};
    MakeWindow({}, [&](ScriptedWorker& w) {
        emit w.SigExecMiniLauncher();
        // The worker's run ends a moment after its signal.
        QThread::msleep(200);
        workerEnded = true;
    });
    window->show();
    window->StartPatch(QDir(Folder()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(workerEnded) << "started only once the worker has let go of the run mutex";
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(Record()); }));
    EXPECT_EQ(ReadLines(Record()), QStringList{FilePath(QStringLiteral("tavro2.exe"))});
}

} // namespace
