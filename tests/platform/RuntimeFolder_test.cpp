/*
 * Tests how the runtime folder is checked and chosen. IsPrivateFolder is tried on missing, plain,
 * loosely permitted, linked, file, relative and foreign-owned paths. UserRuntimeFolder must take
 * XDG_RUNTIME_DIR only when that folder is usable and otherwise fall back to a per-uid folder
 * under /tmp. As root, PKEXEC_UID must never move root's named mutexes into the player's run
 * folder. There, the probe program runs under setpriv in hold mode, so it keeps a mutex of the
 * player's open while root creates its own.
 */
#include "platform/NamedMutex.h"
#include "platform/RuntimeFolder.h"

#include "ChildProcess.h"
#include "RuntimeFolderFixture.h"
#include "StandInPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::IsPrivateFolder;
using platform::UserRuntimeFolder;

namespace {

// What each case creates at the checked path before IsPrivateFolder runs.
enum class Kind { Missing, Folder, Link, File };

// `mode` is applied only to the Folder kind, and `create` is passed straight to IsPrivateFolder.
struct FolderCase {
    const char* name;
    Kind kind;
    mode_t mode;
    bool create;
    bool expected;
};

// Lets gtest print the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

class PrivateFolderTest : public testing::TestWithParam<FolderCase> {
protected:
    QTemporaryDir base_;
};

TEST_P(PrivateFolderTest, AcceptsOnlyFoldersNobodyElseCanWrite) {
    const FolderCase& c = GetParam();
    ASSERT_TRUE(base_.isValid());
    // The path does not exist yet; the switch below creates whatever the case asks for.
    const std::string path = base_.filePath("runtime").toStdString();
    const std::string target = base_.filePath("target").toStdString();
    switch (c.kind) {
    case Kind::Missing:
        break;
    case Kind::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        break;
    case Kind::Link:
        // The link leads to a private 0700 folder, so its refusal can only come from its being a
        // link.
        ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        break;
    case Kind::File: {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    }

    EXPECT_EQ(IsPrivateFolder(path, c.create), c.expected);
    // lstat does not follow links, so this checks the folder created at the path itself, whose
    // mode must be exactly 0700.
    if (c.kind == Kind::Missing && c.create) {
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// Any folder that others may only read (0755) passes. Any group or other write bit fails, even
// with the sticky bit, and so do links and files. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateFolderTest,
    testing::Values(FolderCase{"MissingCreated", Kind::Missing, 0, true, true},
                    FolderCase{"MissingNotCreated", Kind::Missing, 0, false, false},
                    FolderCase{"Private", Kind::Folder, 0700, false, true},
                    FolderCase{"ReadableByOthers", Kind::Folder, 0755, true, true},
                    FolderCase{"GroupWritable", Kind::Folder, 0770, true, false},
                    FolderCase{"OthersWritable", Kind::Folder, 0707, true, false},
                    FolderCase{"StickyWorldWritable", Kind::Folder, 01777, true, false},
                    FolderCase{"Link", Kind::Link, 0, true, false},
                    FolderCase{"File", Kind::File, 0, true, false}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// Relative and empty paths are refused even when creation is allowed.
TEST(PrivateFolder, RelativePathIsRefused) {
    EXPECT_FALSE(IsPrivateFolder("relative/folder", true));
    EXPECT_FALSE(IsPrivateFolder("", true));
}

TEST(PrivateFolder, FolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const std::string path = base.filePath("runtime").toStdString();
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // With mode 0700 the folder is private in its bits, so only its owner can make the check fail.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(IsPrivateFolder(path, true));
}

class UserRuntimeFolderTest : public RuntimeFolderFixture {
protected:
    // The expected fallback: "/tmp/tavro-" followed by the effective uid.
    const std::string fallback_ = "/tmp/tavro-" + std::to_string(::geteuid());
};

TEST_F(UserRuntimeFolderTest, TakesThePrivateXdgFolder) {
    // The fixture's folder is private, so it must be returned verbatim.
    EXPECT_EQ(UserRuntimeFolder(), runtimeFolder().toStdString());
}

TEST_F(UserRuntimeFolderTest, FallsBackWhenTheXdgFolderCannotBeUsed) {
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // Owner rwx plus others rwx, that is 0707, so the folder is writable by others.
    ASSERT_TRUE(
        QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Covers an unset variable, an empty one, a relative path, a folder others can write, and a
    // missing path inside that folder. Each must give the fallback.
    const QByteArray values[] = {QByteArray(), "", "relative/run", shared.path().toLocal8Bit(),
                                 shared.filePath("missing").toLocal8Bit()};
    for (const QByteArray& value : values) {
        if (value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(UserRuntimeFolder(), fallback_) << "XDG_RUNTIME_DIR=" << value.constData();
    }
}

// pkexec names the player in PKEXEC_UID, which any caller can set: root
// keeps to its own folder whatever it says, and neither sees the player's
// mutexes (in the player's /run/user folder, which a player's program takes
// when its XDG_RUNTIME_DIR cannot be used) nor leaves lock files there.
TEST_F(UserRuntimeFolderTest, RootKeepsToItsOwnFolderWhateverPkexecUidSays) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ASSERT_TRUE(stand_in::PreparePlayerRunFolder());
    const std::string playerFolder = stand_in::PlayerRunFolder().toStdString();
    // The pid keeps names from clashing with other runs sharing the player's folder.
    const std::string name = "Tavro2-shared-" + std::to_string(::getpid());
    const std::string rootName = name + "-root";
    // Where root's lock file would land if root used the player's folder. It is deleted first, so
    // a leftover cannot fail the stat check below.
    const std::string rootFile = playerFolder + "/" + platform::NamedMutex::FileNameFor(rootName);
    ::unlink(rootFile.c_str());

    // The player process keeps mutex `name` until its input is closed; reading "new" confirms it
    // created the mutex and now holds it.
    ChildProcess player({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                         PLATFORM_PROBE, "hold", name});
    ASSERT_EQ(player.readLine(), "new");
    const std::string playerUid = std::to_string(stand_in::kPlayer);
    // Empty text, root's own uid, text with trailing letters, a negative number and the player's
    // real uid; none may change root's folder.
    for (const char* value : {"", "0", "1000x", "65534x", "-65534", playerUid.c_str()}) {
        qputenv("PKEXEC_UID", value);
        EXPECT_EQ(UserRuntimeFolder(), runtimeFolder().toStdString()) << "PKEXEC_UID=" << value;
        EXPECT_FALSE(platform::NamedMutex::Create(name).alreadyExisted())
            << "root saw the player's mutex with PKEXEC_UID=" << value;
        const platform::NamedMutex own = platform::NamedMutex::Create(rootName);
        EXPECT_TRUE(own.isValid());
        struct stat info {};
        EXPECT_NE(::stat(rootFile.c_str(), &info), 0)
            << "root's lock file is in the player's folder with PKEXEC_UID=" << value;
    }
    qunsetenv("PKEXEC_UID");
    // Closing input ends the hold, wait reaps the child, and the lock file the player left behind
    // is then deleted.
    player.closeInput();
    player.wait();
    ::unlink((playerFolder + "/" + platform::NamedMutex::FileNameFor(name)).c_str());
}

} // namespace
