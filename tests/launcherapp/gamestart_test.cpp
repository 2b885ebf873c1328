// The launcher window's program starts: the game client in the letter case
// the archives gave it, and a box (the window stays) when the client or the
// mini downloader cannot be started.
#include "WindowFixture.h"

#include "worker/MessageTable.h"

#include <QPushButton>
#include <QTest>

namespace {

using launcher_test::ProcessUntil;
using launcher_test::WindowFixture;

class LauncherGameStart : public WindowFixture {
protected:
    const ovlauncherClass& ui() const { return window->Form(); }

    void RemoveClientFolders() {
        for (const char* folder : {"Bin32", "bin32", "BIN32"})
            QDir(Game(QLatin1String(folder))).removeRecursively();
    }
};

TEST_F(LauncherGameStart, ClientIsFoundInAnyLetterCaseAsTheWorkerFindsIt) {
    for (const char* name :
         {"Bin32/Tavro2Main.exe", "bin32/TAVRO2MAIN.EXE", "Bin32/tavro2main.exe"}) {
        SCOPED_TRACE(name);
        RemoveClientFolders();
        QFile::remove(Game("client-args"));
        launcher_test::WriteFile(Game(QLatin1String(name)),
                                 launcher_test::RecordingScript(Game("client-args")),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(QDir().mkpath(Game("launcher")));
        window = std::make_unique<ovlauncher>(boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->SetArguments({"Tv2Run"});
        window->show();
        window->GameReady();
        window->ExcuteGame();
        EXPECT_TRUE(boxes.Shown().isEmpty());
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(QFileInfo::exists(Game("launcher")));
        ASSERT_TRUE(ProcessUntil([&] { return QFile::exists(Game("client-args")); }));
        EXPECT_EQ(launcher_test::RecordedArguments(Game("client-args")),
                  (QStringList{"Tv2Run", "ovts"}));
    }
}

// On a busy machine the window lags behind the player: clicks on the start
// button and keys queue up behind the first. Only the first starts the
// client; the others find the button off and touch nothing.
TEST_F(LauncherGameStart, ClicksQueuedBehindAStartDoNothing) {
    launcher_test::WriteFile(Game("Bin32/tavro2main.exe"),
                             launcher_test::RecordingScript(Game("client-args")),
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    window->SetArguments({"Tv2Run"});
    window->show();
    window->GameReady();
    window->ExcuteGame();
    ASSERT_TRUE(boxes.Shown().isEmpty());
    EXPECT_FALSE(ui().bt_start->isEnabled());

    ASSERT_TRUE(ProcessUntil([&] { return QFile::exists(Game("client-args")); }));

    // What a second start would do again: remove the launcher's work folder.
    ASSERT_TRUE(QDir().mkpath(Game("launcher")));
    ASSERT_TRUE(QFile::remove(Game("client-args")));
    window->ExcuteGame();
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(QFileInfo::exists(Game("launcher"))) << "a queued click started the game again";
    EXPECT_FALSE(QFileInfo::exists(Game("client-args")));
}

// Each way a client can fail to start: the box names it with the system's
// reason, and nothing of a game start happens.
TEST_F(LauncherGameStart, ClientThatCannotStartIsToldAndTheWindowStays) {
    const struct {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"missing", [] {}, "No such file"},
        {"not a program",
         [this] { launcher_test::WriteFile(Game("Bin32/Tavro2Main.exe"), "MZ\x90\x00 not ours"); },
         "Exec format error"},
        {"a folder", [this] { QDir().mkpath(Game("Bin32/tavro2main.exe")); }, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveClientFolders();
        c.make();
        ASSERT_TRUE(QDir().mkpath(Game("launcher")));
        const qsizetype shown = boxes.Shown().size();
        boxes.Script(GetMessageText(4));
        window->show();
        window->GameReady();
        window->ExcuteGame();
        ASSERT_EQ(boxes.Shown().size(), shown + 1);
        const appkit::BoxRecord& box = boxes.Shown().back();
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.title, GetMessageText(3));
        EXPECT_EQ(box.text,
                  QString::fromUtf8("\"Bin32/tavro2main.exe\" 프로그램을 실행할 수 없습니다."));
        EXPECT_TRUE(box.informativeText.contains(QLatin1String(c.reason)))
            << box.informativeText.toStdString();
        EXPECT_EQ(box.buttonTexts, QStringList{GetMessageText(4)});
        EXPECT_TRUE(box.hasParent);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(ui().bt_start->isEnabled()) << "the player may try again";
        EXPECT_TRUE(QFileInfo::exists(Game("launcher")));
    }
}

TEST_F(LauncherGameStart, MiniDownloaderThatCannotStartIsToldAndTheWindowStays) {
    boxes.Script(GetMessageText(4));
    window->SetArguments({"Tv2Run"});
    window->show();
    emit window->Worker().SigExecMiniLauncher();
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Shown()[0].text,
              QString::fromUtf8("\"tavro2.exe\" 프로그램을 실행할 수 없습니다."));
    EXPECT_TRUE(boxes.Shown()[0].informativeText.contains(QLatin1String("No such file")));
    EXPECT_TRUE(window->isVisible());
}

} // namespace
