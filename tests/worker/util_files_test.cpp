// The worker's file utilities on real folders: creating, removing (links
// never followed, failures reported, files held by another program kept),
// names that differ only in case, disk space and file versions.
#include "LockHolder.h"

#include "worker/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared at global scope, next to QString, so that gtest finds it by argument lookup and prints
// QString values as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace {

class FileUtil : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString Path(const QString& relative) const { return folder_.filePath(relative); }

    // Creates the parent folders first, and returns false when the open fails or the write is
    // short.
    bool Touch(const QString& relative, const QByteArray& content = "x") {
        QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
        QFile file(Path(relative));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QTemporaryDir folder_;
};

// Every missing level is created. The call fails for an empty path or for a path at or below a
// file, and creates nothing in those cases.
TEST_F(FileUtil, MkDirExCreatesEveryMissingFolder) {
    struct Case {
        const char* name;
        QString path;
        bool result;
    };
    ASSERT_TRUE(Touch("file"));
    const Case cases[] = {
        {"existing folder", Path(""), true},
        {"three new levels", Path("a/b/c"), true},
        {"below a new one again", Path("a/b/c/d"), true},
        {"dots and doubled slashes", Path("x//y/./z/../w"), true},
        {"below a file", Path("file/sub"), false},
        {"a file itself", Path("file"), false},
        {"empty path", QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::mkDirEx(c.path), c.result) << c.name;
        // Checked on the cleaned path, because x//y/./z/../w names the folder x/y/w.
        EXPECT_EQ(QFileInfo(QDir::cleanPath(c.path)).isDir(), c.result) << c.name;
    }
    EXPECT_TRUE(QFileInfo(Path("x/y/w")).isDir());
    // z is never made, so ".." is resolved before any folder is created.
    EXPECT_FALSE(QFileInfo::exists(Path("x/y/z")));
}

TEST_F(FileUtil, RemoveDirTreeRemovesEverything) {
    ASSERT_TRUE(Touch("tree/a.txt"));
    ASSERT_TRUE(Touch("tree/.hidden"));
    ASSERT_TRUE(Touch("tree/sub/deeper/b.txt"));
    ASSERT_TRUE(Touch("tree/sub/.hiddendir/c.txt"));
    EXPECT_TRUE(util::RemoveDirTree(Path("tree")));
    EXPECT_FALSE(QFileInfo::exists(Path("tree")));

    // A missing tree counts as removed; an empty path is refused.
    EXPECT_TRUE(util::RemoveDirTree(Path("never-there")));
    EXPECT_FALSE(util::RemoveDirTree(QString()));
}

TEST_F(FileUtil, RemoveDirTreeNeverFollowsLinks) {
    // Each case builds a tree with links in it, removes it under one spelling
    // of its path and checks that what the links point to is untouched.
    struct Case {
        const char* name;
        const char* link;    // a link to the folder "outside", relative to the scratch folder
        const char* removed; // the path given to RemoveDirTree
        const char* gone;    // what must not exist afterwards
        const char* kept;    // what must still exist afterwards (besides "outside")
    };
    // Whether the link is the removed path itself, under any spelling, or lies inside the removed
    // tree, only the link goes and the folder it points to is left whole.
    const Case cases[] = {
        {"link itself", "game", "game", "game", nullptr},
        {"link with a final slash", "game", "game/", "game", nullptr},
        {"link spelled with ./", "game", "./game/", "game", nullptr},
        {"link below a real folder", "user/shaders", "./user/shaders/", "user/shaders",
         "user/profile.xml"},
        {"doubled slashes", "user/shaders", "user//shaders//", "user/shaders", "user/profile.xml"},
        {"link inside the tree", "tree/sub/link", "tree/", "tree", nullptr},
        {"link inside, tree spelled with ./", "tree/sub/link", "./tree/./", "tree", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Touch("outside/precious.txt"));
        ASSERT_TRUE(Touch("outside/sub/deeper.txt"));
        ASSERT_TRUE(Touch("tree/a.txt"));
        ASSERT_TRUE(Touch("user/profile.xml"));
        // Makes the link's parent, such as user/ or tree/sub/, when the case needs one.
        QDir().mkpath(QFileInfo(Path(c.link)).absolutePath());
        ASSERT_TRUE(QFile::link(Path("outside"), Path(c.link)));

        EXPECT_TRUE(util::RemoveDirTree(QDir(folder_.path()).filePath(c.removed)));

        // exists() follows the link, so a dangling link left behind would only show in
        // isSymLink().
        EXPECT_FALSE(QFileInfo(Path(c.gone)).exists() || QFileInfo(Path(c.gone)).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(Path("outside/precious.txt")));
        EXPECT_TRUE(QFileInfo::exists(Path("outside/sub/deeper.txt")));
        if (c.kept) {
            EXPECT_TRUE(QFileInfo::exists(Path(c.kept)));
        }
        // Removes the link itself and any tree left over, so that the next case starts clean.
        QFile::remove(Path(c.link));
        QDir(Path("tree")).removeRecursively();
    }

    // Links to files, dangling links and a link to a folder inside the tree.
    ASSERT_TRUE(Touch("tree/a.txt"));
    ASSERT_TRUE(QFile::link(Path("outside"), Path("tree/link-to-folder")));
    ASSERT_TRUE(QFile::link(Path("outside/precious.txt"), Path("tree/link-to-file")));
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("tree/dangling")));
    EXPECT_TRUE(util::RemoveDirTree(Path("tree/")));
    EXPECT_FALSE(QFileInfo::exists(Path("tree")));
    EXPECT_TRUE(QFileInfo::exists(Path("outside/precious.txt")));
}

// An entry it leaves in place, a named pipe here, makes the call return false and keeps the tree,
// while the plain file beside it is still removed.
TEST_F(FileUtil, RemoveDirTreeReportsWhatStays) {
    ASSERT_TRUE(Touch("tree/a.txt"));
    ASSERT_EQ(::mkfifo(Path("tree/pipe").toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(util::RemoveDirTree(Path("tree")));
    EXPECT_TRUE(QFileInfo::exists(Path("tree")));
    EXPECT_FALSE(QFileInfo::exists(Path("tree/a.txt")));
}

// RemoveFileForce reports missing, done or failed, while RemoveFileIfExists returns true both when
// the file is gone and when it was never there. A dangling link is removed like a file.
TEST_F(FileUtil, RemovingSingleFiles) {
    ASSERT_TRUE(Touch("plain.txt"));
    ASSERT_TRUE(Touch("busy/inside.txt")); // a folder with content cannot be removed as a file
    ASSERT_TRUE(QFile::link(Path("nowhere"), Path("dangling")));
    struct Case {
        const char* name;
        QString path;
        util::RemoveResult force;
        bool ifExists;
    };
    const Case cases[] = {
        {"missing", Path("missing.txt"), util::RemoveMissing, true},
        {"plain", Path("plain.txt"), util::RemoveDone, true},
        {"dangling link", Path("dangling"), util::RemoveDone, true},
        {"cannot be removed", Path("busy"), util::RemoveFailed, false},
    };
    for (const Case& c : cases) {
        // exists() is false for a dangling link, so isSymLink() is needed to know it was there.
        const bool existed = QFileInfo(c.path).exists() || QFileInfo(c.path).isSymLink();
        EXPECT_EQ(util::RemoveFileForce(c.path), c.force) << c.name;
        if (existed && c.force == util::RemoveDone) {
            // Recreates what RemoveFileForce removed, so that RemoveFileIfExists has something to
            // remove; the dangling link comes back as a plain file.
            ASSERT_TRUE(Touch(QFileInfo(c.path).fileName()));
        }
        EXPECT_EQ(util::RemoveFileIfExists(c.path), c.ifExists) << c.name;
        EXPECT_EQ(QFileInfo::exists(c.path), !c.ifExists) << c.name;
    }
    EXPECT_FALSE(util::RemoveFileIfExists(QString()));
}

// A file that another program holds locked, writing or reading it, keeps its
// name and bytes, alone and inside a tree; once released it goes.
TEST_F(FileUtil, AFileHeldByAnotherProgramIsNotRemoved) {
    for (const LockHolder::Kind kind : {LockHolder::Kind::Writer, LockHolder::Kind::Reader}) {
        const char* name = kind == LockHolder::Kind::Writer ? "writer" : "reader";
        SCOPED_TRACE(name);
        const QString tree = Path(name);
        const QString held = tree + "/held.pak";
        ASSERT_TRUE(Touch(QStringLiteral("%1/held.pak").arg(name), "held bytes"));
        ASSERT_TRUE(Touch(QStringLiteral("%1/free.txt").arg(name)));
        LockHolder holder(held, kind);
        ASSERT_TRUE(holder.Held());

        // While the lock is held, every remove call fails, the held file keeps its bytes, and
        // removing the tree still deletes free.txt beside it.
        EXPECT_EQ(util::RemoveFileForce(held), util::RemoveFailed);
        EXPECT_FALSE(util::RemoveFileIfExists(held));
        EXPECT_FALSE(util::RemoveDirTree(tree));
        EXPECT_FALSE(QFileInfo::exists(tree + "/free.txt"));
        QFile file(held);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("held bytes"));
        file.close();

        // After release, the same calls succeed and the tree goes entirely.
        holder.Release();
        EXPECT_EQ(util::RemoveFileForce(held), util::RemoveDone);
        EXPECT_TRUE(util::RemoveDirTree(tree));
        EXPECT_FALSE(QFileInfo::exists(tree));
    }
}

// A player's file that the player cannot even read asks for no lock: its
// name goes as before. Run as an ordinary user, as root reads everything.
TEST_F(FileUtil, AnUnreadableFileOfThePlayersIsRemoved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // The uid and gid the child switches to; it owns both the folder and the file.
    constexpr uid_t kPlayer = 65534;
    const QByteArray folder = QFile::encodeName(folder_.path());
    ASSERT_TRUE(Touch("sealed.dat"));
    const QByteArray sealed = QFile::encodeName(Path("sealed.dat"));
    // Owning the folder lets the player remove names in it; mode 0 keeps the player from opening
    // the file.
    ASSERT_EQ(::chown(folder.constData(), kPlayer, kPlayer), 0);
    ASSERT_EQ(::chown(sealed.constData(), kPlayer, kPlayer), 0);
    ASSERT_EQ(::chmod(sealed.constData(), 0), 0);

    // Only the child drops its ids, so the test process keeps root. The group is changed before
    // the user, since without root the group change would be refused. Exit code 100 marks a failed
    // switch, and any other exit code is the RemoveResult value.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(kPlayer, kPlayer, kPlayer) != 0 ||
            ::setresuid(kPlayer, kPlayer, kPlayer) != 0)
            ::_exit(100);
        ::_exit(util::RemoveFileForce(Path("sealed.dat")));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), util::RemoveDone);
    EXPECT_FALSE(QFileInfo::exists(Path("sealed.dat")));
}

// Each existing component is matched ignoring case. From the first missing component on, the path
// is kept as given, so "bin32/missing.dll" becomes "Bin32/missing.dll". Backslashes are read as
// separators.
TEST_F(FileUtil, PathsResolveIgnoringCase) {
    ASSERT_TRUE(Touch("Bin32/Game.dll"));
    ASSERT_TRUE(Touch("game/Setup/Setup.xml"));
    struct Case {
        QString relative;
        QString resolved;
    };
    const Case cases[] = {
        {"Bin32", "Bin32"},
        {"bin32", "Bin32"},
        {"BIN32/game.DLL", "Bin32/Game.dll"},
        {"bin32/missing.dll", "Bin32/missing.dll"},
        {"Game/setup/SETUP.xml", "game/Setup/Setup.xml"},
        {"nothing/Bin32", "nothing/Bin32"},
        {"bin32\\Game.dll", "Bin32/Game.dll"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util::ResolvePathIgnoringCase(folder_.path(), c.relative), Path(c.resolved))
            << c.relative.toStdString();

    // With bin32 and Bin32 both on disk, each spelling resolves to itself.
    ASSERT_TRUE(Touch("bin32/other.dll")); // both spellings on disk: the exact one wins
    EXPECT_EQ(util::ResolvePathIgnoringCase(folder_.path(), "bin32/other.dll"),
              Path("bin32/other.dll"));
    EXPECT_EQ(util::ResolvePathIgnoringCase(folder_.path(), "Bin32/Game.dll"),
              Path("Bin32/Game.dll"));
}

TEST_F(FileUtil, DiskFreeSpaceAndFileVersion) {
    double total = -1;
    double free = -1;
    EXPECT_TRUE(util::DiskFreeSpace(folder_.path(), &total, &free));
    EXPECT_GT(total, 0);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, total);
    // On failure the outputs must keep their old values, so -7 stays.
    double untouched = -7;
    EXPECT_FALSE(util::DiskFreeSpace(Path("missing/folder"), &untouched, &untouched));
    EXPECT_EQ(untouched, -7);

    quint64 version = 42;
    ASSERT_TRUE(Touch("plain.exe", "no version in here"));
    // Both a file with no version and a missing file return false, and version keeps 42.
    EXPECT_FALSE(util::GetFileVersion(Path("plain.exe"), &version));
    EXPECT_FALSE(util::GetFileVersion(Path("missing.exe"), &version));
    EXPECT_EQ(version, 42u);
}

TEST(AppendChar, AppendsOneLatin1Character) {
    EXPECT_EQ(util::AppendChar("game", '/'), "game/");
    EXPECT_EQ(util::AppendChar(QString(), 'a'), "a");
    // The char is read as Latin-1, so '\xE9' becomes U+00E9 rather than one byte of UTF-8.
    EXPECT_EQ(util::AppendChar("x", '\xE9'), QString("x") + QChar(0xE9));
}

} // namespace
