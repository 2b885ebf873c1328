// Whether only root can change what a path leads to: trees of folders made
// as root under a root-owned temporary folder, with the stand-in player's
// (uid 65534) folders and files among them, and the program folder checks
// that rest on it for the player and for the folder writer.
#include "platform/FolderAccess.h"
#include "platform/RootOnlyPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::FolderAccess;

namespace {

constexpr uid_t kPlayer = 65534;

// One entry of a tree: a folder, a file, or a link to `target` (relative to
// the tree's base); links belong to root.
struct Entry {
    enum Kind { Folder, File, Link };
    Kind kind;
    const char* path;
    uid_t owner = 0;
    mode_t mode = 0755;
    const char* target = nullptr;
};

struct TreeCase {
    const char* name;
    std::vector<Entry> entries;
    const char* checked; // the path checked, relative to the base
    const char* named;   // the part the refusal names (relative to the base), none when it passes
};

const TreeCase kTrees[] = {
    {"root's folders all the way",
     {{Entry::Folder, "games"}, {Entry::Folder, "games/tavro2"}},
     "games/tavro2",
     nullptr},
    {"player-owned parent",
     {{Entry::Folder, "home", kPlayer}, {Entry::Folder, "home/tavro2"}},
     "home/tavro2",
     "home"},
    {"group-writable parent",
     {{Entry::Folder, "games", 0, 0775}, {Entry::Folder, "games/tavro2"}},
     "games/tavro2",
     "games"},
    {"parent writable by others",
     {{Entry::Folder, "games", 0, 0757}, {Entry::Folder, "games/tavro2"}},
     "games/tavro2",
     "games"},
    {"sticky world-writable parent with root's child",
     {{Entry::Folder, "shared", 0, 01777}, {Entry::Folder, "shared/tavro2"}},
     "shared/tavro2",
     nullptr},
    {"sticky parent with the player's child on the way",
     {{Entry::Folder, "shared", 0, 01777},
      {Entry::Folder, "shared/mine", kPlayer},
      {Entry::Folder, "shared/mine/tavro2"}},
     "shared/mine/tavro2",
     "shared/mine"},
    {"game folder of the player's",
     {{Entry::Folder, "games"}, {Entry::Folder, "games/tavro2", kPlayer}},
     "games/tavro2",
     "games/tavro2"},
    {"game folder that others may write, sticky or not",
     {{Entry::Folder, "games"}, {Entry::Folder, "games/tavro2", 0, 01777}},
     "games/tavro2",
     "games/tavro2"},
    {"link in the path to root's folders",
     {{Entry::Folder, "games"},
      {Entry::Folder, "games/tavro2"},
      {Entry::Link, "current", 0, 0, "games"}},
     "current/tavro2",
     nullptr},
    {"link in the path to the player's folder",
     {{Entry::Folder, "home", kPlayer},
      {Entry::Folder, "home/tavro2"},
      {Entry::Link, "current", 0, 0, "home"}},
     "current/tavro2",
     "home"},
    {"root's program file",
     {{Entry::Folder, "games"}, {Entry::File, "games/ovlauncher.exe"}},
     "games/ovlauncher.exe",
     nullptr},
    {"player-owned program file",
     {{Entry::Folder, "games"}, {Entry::File, "games/ovlauncher.exe", kPlayer}},
     "games/ovlauncher.exe",
     "games/ovlauncher.exe"},
    {"program file that its group may write",
     {{Entry::Folder, "games"}, {Entry::File, "games/ovlauncher.exe", 0, 0775}},
     "games/ovlauncher.exe",
     "games/ovlauncher.exe"},
    {"program file in a sticky folder",
     {{Entry::Folder, "shared", 0, 01777}, {Entry::File, "shared/ovlauncher.exe"}},
     "shared/ovlauncher.exe",
     nullptr},
};

class RootOnlyPathTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give folders away";
        ASSERT_TRUE(base_.isValid());
        ASSERT_EQ(::chmod(Bytes(base_.path()).constData(), 0755), 0);
    }

    static QByteArray Bytes(const QString& path) { return QFile::encodeName(path); }
    QString Path(const QString& relative) const { return base_.filePath(relative); }

    // Makes `entries` under a fresh folder of root's; its path.
    QString MakeTree(const std::vector<Entry>& entries) {
        const QString tree = Path(QString::number(trees_++));
        EXPECT_TRUE(QDir().mkdir(tree));
        EXPECT_EQ(::chmod(Bytes(tree).constData(), 0755), 0);
        for (const Entry& entry : entries) {
            const QByteArray path = Bytes(tree + "/" + entry.path);
            if (entry.kind == Entry::Link) {
                EXPECT_EQ(::symlink(Bytes(tree + "/" + entry.target).constData(), path.constData()),
                          0);
                continue;
            }
            if (entry.kind == Entry::Folder) {
                EXPECT_EQ(::mkdir(path.constData(), 0700), 0) << entry.path;
            } else {
                QFile file(QFile::decodeName(path));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << entry.path;
                file.write("#!/bin/sh\n");
            }
            EXPECT_EQ(::chown(path.constData(), entry.owner, entry.owner), 0) << entry.path;
            EXPECT_EQ(::chmod(path.constData(), entry.mode), 0) << entry.path;
        }
        return tree;
    }

    QTemporaryDir base_;
    int trees_ = 0;
};

TEST_F(RootOnlyPathTest, OnlyPathsThatNoOneButRootCanChangePass) {
    for (const TreeCase& c : kTrees) {
        SCOPED_TRACE(c.name);
        const QString tree = MakeTree(c.entries);
        const std::string why =
            platform::WhyNotRootOnly(Bytes(tree + "/" + c.checked).toStdString());
        if (!c.named) {
            EXPECT_EQ(why, "");
            continue;
        }
        const std::string named = "\"" + Bytes(tree + "/" + c.named).toStdString() + "\"";
        EXPECT_NE(why.find(named), std::string::npos) << why << " does not name " << named;
    }
}

// A path taken as resolved is walked without following links: a link found on
// the way is a part replaced since, whatever it leads to.
TEST_F(RootOnlyPathTest, AResolvedPathWithALinkOnTheWayIsRefused) {
    const QString tree = MakeTree({{Entry::Folder, "games"},
                                   {Entry::Folder, "games/tavro2"},
                                   {Entry::Link, "current", 0, 0, "games"}});
    EXPECT_EQ(platform::WhyResolvedPathNotRootOnly(Bytes(tree + "/games/tavro2").toStdString()),
              "");
    const std::string why =
        platform::WhyResolvedPathNotRootOnly(Bytes(tree + "/current/tavro2").toStdString());
    EXPECT_EQ(why, "\"" + Bytes(tree + "/current").toStdString() + "\" is a link");
    EXPECT_NE(platform::WhyNotRootOnly(Bytes(tree + "/missing").toStdString()), "");
}

// CheckFolderAccess in a child process as the player (uid 65534).
FolderAccess CheckAsPlayer(const QString& folder) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return FolderAccess::Writable;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kPlayer) != 0 || ::setuid(kPlayer) != 0)
            ::_exit(1);
        const char access = static_cast<char>(
            platform::CheckFolderAccess(QFile::encodeName(folder).toStdString()).access);
        ::_exit(::write(pipeFds[1], &access, 1) == 1 ? 0 : 1);
    }
    ::close(pipeFds[1]);
    char access = -1;
    const bool read = ::read(pipeFds[0], &access, 1) == 1;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return static_cast<FolderAccess>(access);
}

// The folder writer is offered only for a program folder that is root's
// alone up to "/" (a sticky folder on the way excepted).
TEST_F(RootOnlyPathTest, ElevationOnlyWhereEveryFolderUpToTheRootIsRootsAlone) {
    const QString tree = MakeTree({{Entry::Folder, "games"},
                                   {Entry::Folder, "games/tavro2"},
                                   {Entry::Folder, "home", kPlayer, 0755},
                                   {Entry::Folder, "home/tavro2"},
                                   {Entry::Folder, "shared", 0, 01777},
                                   {Entry::Folder, "shared/tavro2"}});
    const struct {
        const char* folder;
        FolderAccess player;
    } cases[] = {
        {"games/tavro2", FolderAccess::NeedsElevation},
        {"shared/tavro2", FolderAccess::NeedsElevation},
        {"home/tavro2", FolderAccess::Unprotected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(CheckAsPlayer(tree + "/" + c.folder), c.player);
    }
    // Root writes where it can: it needs no writer.
    EXPECT_EQ(platform::CheckFolderAccess(Bytes(tree + "/home/tavro2").toStdString()).access,
              FolderAccess::Writable);
}

} // namespace
