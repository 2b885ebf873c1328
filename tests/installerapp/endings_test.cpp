// How the installer window ends: the game start, and the start of a new mini
// downloader. The programs started are small scripts that record their
// arguments.
#include "InstallerTestSupport.h"

#include "appkit/RunMutexProbe.h"
#include "platform/NamedMutex.h"
#include "tests/platform/MutexStateRecorder.h"
#include "worker/RunMutex.h"

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <optional>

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

// The mini downloader takes the run mutex "Tavro2" at its start: the
// installer that starts it must not hold the name any more, whoever held it
// in this process.
TEST_F(EndingsTest, NewMiniDownloaderStartsWithoutArgumentsOnceTheRunMutexIsFree) {
    enum class Holder {
        Run,         // the patch run, which ends a moment after its signal
        ProbeTookIt, // the start-up probe took the free name for the first run
        ProbeKept,   // the probe found another program's name (the player went
                     // on) and that program has ended since
    };
    struct Case {
        const char* name;
        Holder holder;
    };
    const Case cases[] = {
        {"run", Holder::Run},
        {"probe took the name", Holder::ProbeTookIt},
        {"probe kept another program's name", Holder::ProbeKept},
    };
    const QString run = FilePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    QFile::setPermissions(run,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    {
        QFile mini(FilePath(QStringLiteral("tavro2.exe")));
        ASSERT_TRUE(mini.open(QIODevice::WriteOnly));
        mini.write(mutex_test::MutexStateRecorder(run, RunMutex::kName, Record()));
        mini.close();
        mini.setPermissions(mini.permissions() | QFileDevice::ExeOwner);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Record());
        // As in the installer's main, the probe lives until the program ends.
        std::optional<appkit::RunMutexProbe> probe;
        std::optional<platform::NamedMutex> other;
        if (c.holder == Holder::ProbeTookIt) {
            probe.emplace(appkit::RunMutexProbe::Probe());
            ASSERT_FALSE(probe->AlreadyRunning());
        } else if (c.holder == Holder::ProbeKept) {
            other = platform::NamedMutex::Create(RunMutex::kName);
            probe.emplace(appkit::RunMutexProbe::Probe());
            ASSERT_TRUE(probe->AlreadyRunning());
            other.reset();
        }
        const bool runHoldsIt = c.holder == Holder::Run;
        MakeWindow({}, [runHoldsIt](ScriptedWorker& w) {
            std::optional<RunMutex> mutex;
            if (runHoldsIt)
                mutex.emplace();
            emit w.SigExecMiniLauncher();
            QThread::msleep(300);
        });
        window->show();
        window->StartPatch(QDir(Folder()));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));
        ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(Record()); }));
        const mutex_test::MutexRecord started = mutex_test::ReadMutexRecord(Record());
        EXPECT_EQ(started.mutex, "free");
        EXPECT_EQ(started.arguments, QStringList());
        window.reset();
        RunMutex::LetGo();
    }
}

} // namespace
