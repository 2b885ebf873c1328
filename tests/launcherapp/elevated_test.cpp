// The launcher's elevated copy (root started through pkexec, PKEXEC_UID
// naming the player) starts the game client as the player: the game needs
// no administrator rights. The player is the stand-in user 65534.
#include "WindowFixture.h"

#include <QFile>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using launcher_test::ProcessUntil;
using launcher_test::WindowFixture;

constexpr uid_t kPlayer = 65534;

class ElevatedLauncher : public WindowFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the elevated copy is root";
        WindowFixture::SetUp();
        saved_ = qEnvironmentVariableIsSet("PKEXEC_UID") ? std::optional(qgetenv("PKEXEC_UID"))
                                                         : std::nullopt;
        // The player enters the game folder, as in an installed game.
        for (const QString& path : {folder.path(), Game()})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkdir(folder.filePath("player")));
        ASSERT_EQ(
            ::chown(QFile::encodeName(folder.filePath("player")).constData(), kPlayer, kPlayer), 0);
    }
    void TearDown() override {
        if (saved_)
            qputenv("PKEXEC_UID", *saved_);
        else
            qunsetenv("PKEXEC_UID");
        WindowFixture::TearDown();
    }

private:
    std::optional<QByteArray> saved_;
};

TEST_F(ElevatedLauncher, StartsTheGameClientAsThePlayer) {
    const QString record = folder.filePath("player/client-ids");
    launcher_test::WriteFile(
        Game("Bin32/tavro2main.exe"),
        "#!/bin/sh\n{ id -u; id -g; id -G; echo \"$HOME\"; } > '" + record.toUtf8() +
            ".part'\nmv '" + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n",
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    qputenv("PKEXEC_UID", QByteArray::number(kPlayer));
    window->SetArguments({"Tv2Run"});
    window->show();
    window->GameReady();
    window->ExcuteGame();
    EXPECT_TRUE(boxes.Shown().isEmpty());
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return QFile::exists(record); }))
        << "the client did not run as the player";
    EXPECT_EQ(launcher_test::ReadAll(record), "65534\n65534\n65534\n/nonexistent\n");
}

} // namespace
