/*
 * Checks the folder-access decision against what actually happens. Evaluate tries to create a
 * probe file in each folder and pairs that result with the decision from PkexecProgramElevation.
 * EvaluateAsNobody runs the same steps in a forked child whose user and group become 65534, and
 * passes two bytes per folder back over a pipe. The tests require the decision to match reality
 * for the current user and for an unprivileged one, and check DecideFolderAccess on its inputs
 * directly. As root, they also give CheckFolderAccess a bind mount made read-only in a private
 * mount namespace.
 */
#include "platform/FolderAccess.h"
#include "platform/ProgramElevation.h"

#include "ProbeReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FolderAccess;
using platform::PkexecProgramElevation;

// The folder check as the mini downloader asks for it, with Qt's strings.
class PkexecElevation {
public:
    // Turns the Qt path into file-system bytes with QFile::encodeName before handing it to the
    // program elevation's check.
    platform::FolderCheck CheckFolder(const QString& folder) const {
        return PkexecProgramElevation().CheckFolder(QFile::encodeName(folder).toStdString());
    }
};

namespace {

// User and group id the child switches to in EvaluateAsNobody.
constexpr uid_t kNobody = 65534;

struct FolderCase {
    const char* name;
    mode_t mode; // 0 for a folder that does not exist
    bool needsElevation;
};

// Order matters: the tests match these entries by position with the folders list and with the
// outcomes built from it. "not searchable" has no execute bit, so nothing can be created inside
// it, and "missing" is never made.
const FolderCase kFolders[] = {
    {"writable", 0777, false},
    {"read-only", 0555, true},
    {"not searchable", 0666, true},
    {"missing", 0, true},
};

struct Outcome {
    bool needs;
    bool canWrite;
};

// The decision for each folder beside what really happens when the same
// user tries to create a file there.
std::vector<Outcome> Evaluate(const std::vector<QString>& folders) {
    const PkexecElevation elevation;
    std::vector<Outcome> outcomes;
    for (const QString& folder : folders) {
        const QByteArray file = QFile::encodeName(folder + "/probe-file");
        // O_EXCL makes creation fail if a probe file is already there, so success means this user
        // really created a file; it is removed at once so the next call sees the folder unchanged.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(file.constData());
        }
        const FolderAccess access = elevation.CheckFolder(folder).access;
        // Root is never offered an elevation: it already has it.
        if (::geteuid() == 0 && access == FolderAccess::NeedsElevation)
            ADD_FAILURE() << "root asked to elevate for " << folder.toStdString();
        // NeedsElevation and NotWritable both count as needing something, so needs is true for
        // anything short of Writable.
        outcomes.push_back({access != FolderAccess::Writable, fd >= 0});
    }
    return outcomes;
}

// Evaluate() as the unprivileged user "nobody", in a child process.
std::vector<Outcome> EvaluateAsNobody(const std::vector<QString>& folders) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The supplementary groups and the group change first, because once setuid gives up root
        // the process may no longer change them; any failure exits 1, which makes the parent
        // return an empty result.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(1);
        for (const Outcome& outcome : Evaluate(folders)) {
            const char bytes[2] = {char(outcome.needs), char(outcome.canWrite)};
            if (::write(pipeFds[1], bytes, 2) != 2)
                ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent closed its write end above, so read reaches end of file once the child exits,
    // which ends this loop; a short read of fewer than two bytes also ends it.
    std::vector<Outcome> outcomes;
    char bytes[2];
    while (::read(pipeFds[0], bytes, 2) == 2)
        outcomes.push_back({bytes[0] != 0, bytes[1] != 0});
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An abnormal or non-zero exit gives an empty vector, which the size assertion in the test
    // reports as the unprivileged check not having run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return outcomes;
}

TEST(PkexecElevation, NeedsElevationExactlyWhereTheProgramFolderCannotBeWritten) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // The base folder must be enterable by uid 65534, or every folder inside would look unwritable
    // to the child for that reason alone.
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    std::vector<QString> folders;
    for (const FolderCase& c : kFolders) {
        folders.push_back(base.filePath(c.name));
        if (c.mode == 0)
            continue;
        ASSERT_TRUE(QDir().mkdir(folders.back()));
        ASSERT_EQ(::chmod(QFile::encodeName(folders.back()).constData(), c.mode), 0);
    }

    // Root writes wherever it likes: the decision must say so too.
    const bool root = ::geteuid() == 0;
    const std::vector<Outcome> mine = Evaluate(folders);
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(mine[i].needs, !mine[i].canWrite) << kFolders[i].name;

    // The folders as an ordinary user sees them.
    const std::vector<Outcome> user = root ? EvaluateAsNobody(folders) : mine;
    ASSERT_EQ(user.size(), folders.size()) << "the unprivileged check did not run";
    for (size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(user[i].needs, kFolders[i].needsElevation) << kFolders[i].name;
        EXPECT_EQ(user[i].needs, !user[i].canWrite) << kFolders[i].name;
    }
}

TEST(FolderAccess, ElevationIsOfferedOnlyForLackOfRightsAndNeverToRoot) {
    const struct {
        bool canWrite;
        int error;
        bool root;
        FolderAccess access;
    } cases[] = {
        {true, 0, false, FolderAccess::Writable},
        {true, 0, true, FolderAccess::Writable},
        {false, EACCES, false, FolderAccess::NeedsElevation},
        {false, EACCES, true, FolderAccess::NotWritable},
        {false, EROFS, false, FolderAccess::NotWritable},
        {false, EPERM, false, FolderAccess::NotWritable},
        {false, EROFS, true, FolderAccess::NotWritable},
    };
    // Only EACCES without root yields NeedsElevation; EROFS and EPERM, or any failure as root,
    // yield NotWritable.
    for (const auto& c : cases)
        EXPECT_EQ(platform::DecideFolderAccess(c.canWrite, c.error, c.root), c.access)
            << "can write " << c.canWrite << ", error " << c.error << ", root " << c.root;
}

// A folder that root itself cannot write: a read-only bind mount in a mount
// namespace of a child process. The child writes the access it found, or
// 'S' when the mount cannot be made here.
TEST(FolderAccess, RootInAReadOnlyFolderIsToldSoAndNotOfferedElevation) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path());
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        char answer = 'S';
        // Making / recursively private first keeps the bind mount and its read-only remount inside
        // the child's namespace, so the folder stays writable for the parent, as the last check of
        // this test expects; if any step fails the answer stays 'S'.
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) == 0) {
            const platform::FolderCheck check = platform::CheckFolderAccess(path.toStdString());
            // The access is sent as a digit character of its enum value; 'R' replaces it when the
            // reason text does not mention "Read-only".
            answer = static_cast<char>('0' + static_cast<int>(check.access));
            if (check.reason.find("Read-only") == std::string::npos)
                answer = 'R';
        }
        ::_exit(::write(pipeFds[1], &answer, 1) == 1 ? 0 : 1);
    }
    ::close(pipeFds[1]);
    char answer = 0;
    const ssize_t got = ::read(pipeFds[0], &answer, 1);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, 1);
    if (answer == 'S')
        GTEST_SKIP() << "no read-only bind mount can be made here";
    EXPECT_NE(answer, 'R') << "the reason does not name the read-only file system";
    EXPECT_EQ(answer, '0' + static_cast<int>(FolderAccess::NotWritable));
    // Outside the child's namespace the same folder is an ordinary temporary folder of root's.
    EXPECT_EQ(platform::CheckFolderAccess(path.toStdString()).access, FolderAccess::Writable);
}

} // namespace
