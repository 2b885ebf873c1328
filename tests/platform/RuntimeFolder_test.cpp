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

enum class Kind { Missing, Folder, Link, File };

struct FolderCase {
    const char* name;
    Kind kind;
    mode_t mode;
    bool create;
    bool expected;
};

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
    if (c.kind == Kind::Missing && c.create) {
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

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
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(IsPrivateFolder(path, true));
}

class UserRuntimeFolderTest : public RuntimeFolderFixture {
protected:
    const std::string fallback_ = "/tmp/tavro-" + std::to_string(::geteuid());
};

TEST_F(UserRuntimeFolderTest, TakesThePrivateXdgFolder) {
    EXPECT_EQ(UserRuntimeFolder(), runtimeFolder().toStdString());
}

TEST_F(UserRuntimeFolderTest, FallsBackWhenTheXdgFolderCannotBeUsed) {
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_TRUE(
        QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther));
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

// pkexec runs the elevated copy as root with the player named in
// PKEXEC_UID: that copy must see the mutexes of the player's programs in the
// player's /run/user folder (which a player's program takes when its
// XDG_RUNTIME_DIR cannot be used), and leave its lock files usable by them.
TEST_F(UserRuntimeFolderTest, ElevatedCopySharesThePlayersFolderAndMutexes) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ASSERT_TRUE(stand_in::PreparePlayerRunFolder());
    const std::string folder = stand_in::PlayerRunFolder().toStdString();
    const auto asPlayer = [](const char* mode, const std::string& name) {
        return std::vector<std::string>{"/usr/bin/setpriv",
                                        "--reuid=65534",
                                        "--regid=65534",
                                        "--clear-groups",
                                        PLATFORM_PROBE,
                                        mode,
                                        name};
    };
    const std::string name = "Tavro2-shared-" + std::to_string(::getpid());

    // Root started otherwise keeps to its own folder.
    qunsetenv("PKEXEC_UID");
    EXPECT_EQ(UserRuntimeFolder(), runtimeFolder().toStdString());
    for (const char* other : {"0", "1000x", "65534x", "", "-65534"}) {
        qputenv("PKEXEC_UID", other);
        EXPECT_EQ(UserRuntimeFolder(), runtimeFolder().toStdString()) << "PKEXEC_UID=" << other;
    }

    qputenv("PKEXEC_UID", QByteArray::number(stand_in::kPlayer));
    EXPECT_EQ(UserRuntimeFolder(), folder);
    {
        ChildProcess player(asPlayer("hold", name));
        ASSERT_EQ(player.readLine(), "new");
        const platform::NamedMutex elevated = platform::NamedMutex::Create(name);
        ASSERT_TRUE(elevated.isValid());
        EXPECT_TRUE(elevated.alreadyExisted()) << "the elevated copy does not see the player's";
        player.closeInput();
        player.wait();
    }
    const std::string elevatedName = name + "-elevated";
    const std::string file = folder + "/" + platform::NamedMutex::FileNameFor(elevatedName);
    ::unlink(file.c_str());
    {
        const platform::NamedMutex elevated = platform::NamedMutex::Create(elevatedName);
        ASSERT_TRUE(elevated.isValid());
        EXPECT_FALSE(elevated.alreadyExisted());
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, stand_in::kPlayer);
        ChildProcess player(asPlayer("probe", elevatedName));
        EXPECT_EQ(player.readLine(), "existed") << "the player cannot use the elevated lock file";
    }
    ::unlink(file.c_str());
    ::unlink((folder + "/" + platform::NamedMutex::FileNameFor(name)).c_str());
    qunsetenv("PKEXEC_UID");
}

} // namespace
