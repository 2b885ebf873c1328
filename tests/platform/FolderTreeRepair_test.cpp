// Root's repair of its game folder, on real trees that the stand-in player
// (uid 65534) owns parts of: ACLs go with everything else that let others
// in, a deep tree is walked with a few descriptors, and a step that fails
// stops the repair with its reason, which keeps the folder writer from
// writing. The refusals are real: a lowered descriptor limit (prlimit), root
// without its right to read every folder (setpriv), read-only mounts in a
// mount namespace of the probe's own (unshare) and immutable files.
#include "platform/FolderTreeRepair.h"
#include "platform/UniqueFd.h"

#include "ImmutableFile.h"
#include "StandInPlayer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using platform::UniqueFd;
using stand_in::kPlayer;

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// A POSIX ACL as the kernel takes it in an extended attribute: the owner's,
// the player's, the owning group's, the mask's and others' permissions.
std::string AclNamingThePlayer(uint16_t owner, uint16_t player, uint16_t group, uint16_t mask,
                               uint16_t other) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(2, 4); // the format's version
    const uint32_t none = 0xffffffff;
    const struct {
        uint16_t tag;
        uint16_t permissions;
        uint32_t id;
    } entries[] = {{0x01, owner, none},
                   {0x02, player, kPlayer},
                   {0x04, group, none},
                   {0x10, mask, none},
                   {0x20, other, none}};
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

bool HasAcl(const std::string& path, const char* acl) {
    return ::lgetxattr(path.c_str(), acl, nullptr, 0) >= 0 || errno != ENODATA;
}

// What the probe's "repair" printed.
struct ProbeRepair {
    bool ok = false;
    std::string reason;
    std::string changes;
};

// The repair in a process of its own, started through `wrapper` (a command
// that runs the rest of its arguments).
ProbeRepair RepairInProbe(const QStringList& wrapper, const std::string& folder) {
    const QStringList command =
        wrapper + QStringList{PLATFORM_PROBE, "repair", QString::fromStdString(folder)};
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the probe did not end";
        return {};
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << command.join(' ').toStdString();
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    if (lines.size() < 3) {
        ADD_FAILURE() << "the probe printed too little";
        return {};
    }
    return {lines[0] == "ok", lines[1].toStdString(), lines[2].toStdString()};
}

std::string Changes(const platform::FolderTreeRepair& repair) {
    return "closed=" + std::to_string(repair.closed) +
           " taken-over=" + std::to_string(repair.takenOver) +
           " removed=" + std::to_string(repair.removed) +
           " acls=" + std::to_string(repair.aclsRemoved);
}

class FolderTreeRepairTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the repair is root's";
        ASSERT_TRUE(dir_.isValid());
        top_ = dir_.path().toStdString();
        // The player may come in, as into an installed game.
        ASSERT_EQ(::chmod(top_.c_str(), 0755), 0);
    }
    // Also a tree deeper than a path can name: rm walks it by descriptors.
    void TearDown() override {
        if (!top_.empty())
            QProcess::execute(QStringLiteral("rm"), {"-rf", "--", QString::fromStdString(top_)});
    }

    std::string Path(const std::string& name) const {
        return name.empty() ? top_ : top_ + "/" + name;
    }

    void MakeFolder(const std::string& name, uid_t owner, mode_t mode) const {
        const std::string path = Path(name);
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    static bool MakeFileAt(int folder, const char* name, uid_t owner, mode_t mode) {
        const UniqueFd fd(
            ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        return fd && ::write(fd.get(), "x", 1) == 1 && ::fchown(fd.get(), owner, owner) == 0 &&
               ::fchmod(fd.get(), mode) == 0;
    }
    void MakeFile(const std::string& name, uid_t owner, mode_t mode) const {
        const UniqueFd folder(::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(MakeFileAt(folder.get(), name.c_str(), owner, mode)) << name;
    }
    void SetAcl(const std::string& name, const char* acl, const std::string& value) const {
        const std::string path = Path(name);
        ASSERT_EQ(::setxattr(path.c_str(), acl, value.data(), value.size(), 0), 0)
            << path << ": " << std::strerror(errno);
    }

    // `depth` folders "d", one in the other, below `name`, each of `owner`
    // with `mode` and, with `playerFiles`, holding a file "f" of the
    // player's; the deepest holds "r", root's file that all may write.
    void MakeChain(const std::string& name, int depth, uid_t owner, mode_t mode,
                   bool playerFiles) const {
        UniqueFd fd(::open(Path(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        for (int level = 0; level < depth; ++level) {
            if (playerFiles) {
                ASSERT_TRUE(MakeFileAt(fd.get(), "f", kPlayer, 0644));
            }
            ASSERT_EQ(::mkdirat(fd.get(), "d", 0700), 0) << level;
            UniqueFd next(::openat(fd.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            ASSERT_TRUE(next);
            ASSERT_EQ(::fchown(next.get(), owner, owner), 0);
            ASSERT_EQ(::fchmod(next.get(), mode), 0);
            fd = std::move(next);
        }
        ASSERT_TRUE(MakeFileAt(fd.get(), "r", 0, 0666));
    }

    // The trees of the failures: each has one entry that the repair cannot
    // take care of where the probe runs.
    void BuildDeepOpenTree() const {
        MakeFolder("open", 0, 0777);
        MakeChain("open", 300, kPlayer, 0777, true);
    }
    void BuildClosedPlayerFolder() const {
        MakeFolder("open", 0, 0777);
        MakeFolder("open/p", kPlayer, 0700);
    }
    void BuildPlayerFolder() const {
        MakeFolder("open", 0, 0777);
        MakeFolder("open/p", kPlayer, 0755);
    }
    void BuildOpenFolderInOpenFolder() const {
        MakeFolder("open", 0, 0777);
        MakeFolder("open/w", 0, 0777);
    }
    // Its mask lets nobody but root write: only the ACL is left to remove.
    void BuildFolderWithAcl() const {
        MakeFolder("own", 0, 0755);
        SetAcl("own", kAccessAcl, AclNamingThePlayer(7, 7, 5, 5, 5));
    }
    void BuildPlayerFile() const {
        MakeFolder("open", 0, 0777);
        MakeFile("open/f", kPlayer, 0644);
    }
    void BuildTooDeepTree() const { MakeChain("", 2100, 0, 0755, false); }

    // The entries below the top that are not root's alone: another user's,
    // one that group or others may write (links aside), or one with an ACL.
    std::vector<std::string> NotRootsAlone() const {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(top_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::string path = it->path().string();
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0 || info.st_uid != 0 ||
                (!S_ISLNK(info.st_mode) && (info.st_mode & 022) != 0) || HasAcl(path, kAccessAcl) ||
                HasAcl(path, kDefaultAcl))
                found.push_back(path);
        }
        if (error)
            found.push_back("the walk stopped: " + error.message());
        return found;
    }

    // What the player writes of `files` and in `folders`, one line each.
    static QByteArray PlayerWrites(const std::vector<std::string>& files,
                                   const std::vector<std::string>& folders) {
        QStringList command{"/bin/sh", "-c",
                            "for f in $FILES; do (echo x >> \"$f\") 2>/dev/null && echo \"wrote "
                            "$f\"; done; for d in $FOLDERS; do touch \"$d/player\" 2>/dev/null "
                            "&& echo \"made $d/player\"; done; exit 0"};
        QStringList fileList;
        for (const std::string& file : files)
            fileList << QString::fromStdString(file);
        QStringList folderList;
        for (const std::string& folder : folders)
            folderList << QString::fromStdString(folder);
        QProcessEnvironment environment;
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("FILES", fileList.join(' '));
        environment.insert("FOLDERS", folderList.join(' '));
        return stand_in::RunAsPlayer(command, environment);
    }

    QTemporaryDir dir_;
    std::string top_;
};

// The player's folder in a folder left open to others carries an access ACL
// and a default ACL naming the player, and root's earlier run there made a
// folder and a file that took the default ACL; a folder of root's alone
// carries one too. After the repair no ACL is left, and what root makes
// there next, the player cannot write.
TEST_F(FolderTreeRepairTest, AclsAreRemovedAndWhatRootMakesNextIsRootsAlone) {
    const std::string full = AclNamingThePlayer(7, 7, 5, 7, 5);
    MakeFolder("open", 0, 0777);
    MakeFolder("open/p", kPlayer, 0755);
    SetAcl("open/p", kAccessAcl, full);
    SetAcl("open/p", kDefaultAcl, full);
    MakeFolder("own", 0, 0755);
    SetAcl("own", kDefaultAcl, full);
    ASSERT_EQ(::mkdir(Path("open/p/sub").c_str(), 0777), 0);
    {
        const UniqueFd file(
            ::open(Path("open/p/f").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        ASSERT_TRUE(file);
    }
    ASSERT_TRUE(HasAcl(Path("open/p/f"), kAccessAcl)) << "the default ACL was not passed on";
    ASSERT_EQ(PlayerWrites({Path("open/p/f")}, {}).toStdString(),
              "wrote " + Path("open/p/f") + "\n")
        << "the player could not write there in the first place";

    const platform::FolderTreeRepair repair = platform::RepairFolderTree(top_);
    EXPECT_TRUE(repair.ok) << repair.reason;
    // "p" and "sub" lose both ACLs, "f" and "own" one each; the ACLs' masks
    // had let the group write "p", "sub" and "f".
    EXPECT_EQ(Changes(repair), "closed=4 taken-over=1 removed=0 acls=6");
    for (const char* name : {"", "open", "open/p", "open/p/sub", "open/p/f", "own"})
        for (const char* acl : {kAccessAcl, kDefaultAcl})
            EXPECT_FALSE(HasAcl(Path(name), acl)) << name << " keeps " << acl;
    EXPECT_EQ(NotRootsAlone(), std::vector<std::string>{});

    // Root's next run there, with its umask 022.
    const mode_t umask = ::umask(022);
    for (const char* name : {"open/p/new", "open/p/sub/new", "own/new"}) {
        const UniqueFd file(::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
        ASSERT_TRUE(file) << name;
    }
    for (const char* name : {"open/p/newdir", "own/newdir"})
        ASSERT_EQ(::mkdir(Path(name).c_str(), 0777), 0) << name;
    ::umask(umask);
    EXPECT_EQ(PlayerWrites(
                  {Path("open/p/f"), Path("open/p/new"), Path("open/p/sub/new"), Path("own/new")},
                  {Path("open/p"), Path("open/p/sub"), Path("open/p/newdir"), Path("own"),
                   Path("own/newdir")})
                  .toStdString(),
              "");
    EXPECT_EQ(NotRootsAlone(), std::vector<std::string>{});
}

// A tree of the player's folders 300 deep in a folder left open to others,
// a file of the player's in each: repaired completely with the descriptor
// limit the tests run with, and with a limit of 64 as well, since the walk
// keeps only a few folders open however deep it goes.
TEST_F(FolderTreeRepairTest, ADeepTreeIsRepairedCompletelyWithFewDescriptors) {
    const struct {
        const char* name;
        QStringList wrapper;
    } cases[] = {
        {"the tests' limit", {}},
        {"64 descriptors", {"prlimit", "--nofile=64:64"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(QProcess::execute(QStringLiteral("rm"),
                                    {"-rf", "--", QString::fromStdString(Path("open"))}),
                  0);
        MakeFolder("open", 0, 0777);
        MakeChain("open", 300, kPlayer, 0777, true);
        const ProbeRepair repair = RepairInProbe(c.wrapper, top_);
        EXPECT_TRUE(repair.ok) << repair.reason;
        EXPECT_EQ(repair.changes, "closed=302 taken-over=300 removed=300 acls=0");
        const std::vector<std::string> left = NotRootsAlone();
        EXPECT_TRUE(left.empty()) << left.size() << " entries are not root's alone, the first "
                                  << left.front();
        // Nothing of root's went: every folder and root's file are there.
        int folders = 0;
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top_))
            ++(entry.is_directory() ? folders : files);
        EXPECT_EQ(folders, 301);
        EXPECT_EQ(files, 1);
    }
}

// Each step of the repair that fails ends it, not ok, with the entry and the
// system's word: root must then write nothing there.
TEST_F(FolderTreeRepairTest, AStepThatFailsStopsTheRepairWithItsReason) {
    const bool namespaces = QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) == 0;
    const std::string readOnly = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                                 "shift && exec \"$@\"";
    const struct {
        const char* name;
        std::function<void()> build;
        const char* readOnlyEntry; // mounted read-only for the probe, when set
        const char* immutableFile; // made immutable, when set
        QStringList wrapper;
        std::string reason;
    } cases[] = {
        {"a descriptor limit below what the walk needs",
         [this] { BuildDeepOpenTree(); },
         nullptr,
         nullptr,
         {"prlimit", "--nofile=8:8"},
         "Too many open files"},
        {"a folder of the player's that root may not read",
         [this] { BuildClosedPlayerFolder(); },
         nullptr,
         nullptr,
         {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
          "--bounding-set=-dac_override,-dac_read_search"},
         "cannot open the folder " + Path("open/p") + ": Permission denied"},
        {"a folder of the player's that cannot become root's",
         [this] { BuildPlayerFolder(); },
         "open/p",
         nullptr,
         {},
         "cannot make the folder root's " + Path("open/p") + ": Read-only file system"},
        {"a folder open to others that cannot be closed",
         [this] { BuildOpenFolderInOpenFolder(); },
         "open/w",
         nullptr,
         {},
         "cannot take the write permission of others away " + Path("open/w") +
             ": Read-only file system"},
        {"an ACL that cannot be removed",
         [this] { BuildFolderWithAcl(); },
         "own",
         nullptr,
         {},
         "cannot remove the access ACL of " + Path("own") + ": Read-only file system"},
        {"a file of the player's that cannot be removed",
         [this] { BuildPlayerFile(); },
         nullptr,
         "open/f",
         {},
         "cannot remove the entry of another user " + Path("open/f") + ": Operation not permitted"},
        {"a tree deeper than a path can name",
         [this] { BuildTooDeepTree(); },
         nullptr,
         nullptr,
         {},
         "cannot repair the folder " + top_ + ": an entry lies deeper than a path of " +
             std::to_string(PATH_MAX) + " bytes can name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                                    {"-c", "rm -rf -- \"$0\"/*", QString::fromStdString(top_)}),
                  0);
        ASSERT_NO_FATAL_FAILURE(c.build());
        QStringList wrapper = c.wrapper;
        if (c.readOnlyEntry) {
            if (!namespaces) {
                std::printf("skipped: no mount namespace for a read-only folder here\n");
                continue;
            }
            wrapper = QStringList{"unshare",
                                  "-m",
                                  "sh",
                                  "-c",
                                  QString::fromStdString(readOnly),
                                  "sh",
                                  QString::fromStdString(Path(c.readOnlyEntry))};
        }
        std::optional<testing_support::ImmutableFile> immutable;
        if (c.immutableFile) {
            immutable.emplace(Path(c.immutableFile));
            if (!immutable->IsSet()) {
                std::printf("skipped: no immutable files here (%s)\n", immutable->Why().c_str());
                continue;
            }
        }
        const ProbeRepair repair = RepairInProbe(wrapper, top_);
        EXPECT_FALSE(repair.ok);
        EXPECT_NE(repair.reason.find(c.reason), std::string::npos) << repair.reason;
        EXPECT_NE(repair.reason.find(top_), std::string::npos) << repair.reason;
    }
}

} // namespace
