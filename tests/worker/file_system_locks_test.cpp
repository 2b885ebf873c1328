// The worker's file locks on file systems whose locks are not the local
// ones: a stand-in for their flock (tests/support/FlockStandIn.cpp) is
// preloaded into a helper process that writes and reads a file through
// them, or removes one, while another process may hold the file.
#include "LockHolder.h"

#include "tests/platform/StandInPlayer.h"
#include "tests/support/FlockStandIn.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kUnlockedNotice[] = "keeps no file locks";

// The inherited environment with the stand-in's `mode` in it.
QProcessEnvironment StandInEnvironment(const char* mode) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& variable : flockstandin::Environment(mode)) {
        const std::size_t equals = variable.find('=');
        environment.insert(QString::fromStdString(variable.substr(0, equals)),
                           QString::fromStdString(variable.substr(equals + 1)));
    }
    return environment;
}

TEST(FileSystemLocks, AFileSystemWithoutLocksIsWrittenAndReadUnlocked) {
    const struct {
        const char* mode; // of the stand-in; nullptr: the real flock
        bool held;        // this process holds the file alone meanwhile
        int exitCode;
        int notices; // warnings that the file system keeps no locks
    } cases[] = {
        {nullptr, true, 2, 0},   // a local file held by another writer stays refused
        {"enolck", false, 0, 1}, // an NFS mount without its lock service
        {"eopnotsupp", false, 0, 1},
        {"enolck", true, 0, 1}, // a holder that the file system does not tell of
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "local") + (c.held ? ", held" : ""));
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath("Bin32/list.txt.tmp");
        ASSERT_TRUE(QDir().mkpath(folder.filePath("Bin32")));
        const int holder =
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(holder, 0);
        if (c.held) {
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }

        QProcess child;
        child.setProcessEnvironment(c.mode != nullptr ? StandInEnvironment(c.mode)
                                                      : QProcessEnvironment::systemEnvironment());
        child.start(WORKER_FILE_LOCK_CHILD, {path});
        ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
        ::close(holder);
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());

        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(child.exitCode(), c.exitCode) << errors.toStdString();
        EXPECT_EQ(errors.count(kUnlockedNotice), c.notices) << errors.toStdString();
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), c.exitCode == 0 ? QByteArray("second write\n") : QByteArray());
    }
}

// On NFS, the player's read-only file (mode 0444) and a running program
// cannot be opened for writing, which NFS needs for an exclusive lock: when
// nobody holds them they are removed, as on a local disk. A file that
// another program holds (its lock kept as NFS keeps every flock, on the
// whole file) keeps its name and bytes. As root writes every file, the
// removal runs as the player (user 65534) when the test runs as root.
TEST(FileSystemLocks, OnNfsAFileThatNobodyHoldsIsRemovedWhateverItsMode) {
    enum class File { Writable, ReadOnly, Running };
    using Kind = LockHolder::Kind;
    const struct {
        const char* name;
        File file;
        std::optional<Kind> holder;
        bool removed;
    } cases[] = {
        {"writable, nobody holds it", File::Writable, std::nullopt, true},
        {"read-only, nobody holds it", File::ReadOnly, std::nullopt, true},
        {"a running program, nobody holds it", File::Running, std::nullopt, true},
        {"writable, a reader holds it", File::Writable, Kind::Reader, false},
        {"read-only, a reader holds it", File::ReadOnly, Kind::Reader, false},
        {"read-only, a writer holds it", File::ReadOnly, Kind::Writer, false},
        {"a running program, a reader holds it", File::Running, Kind::Reader, false},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(folder.filePath("Bin32")));
        const QString path = folder.filePath("Bin32/Tavro2Main.exe");
        const QByteArray name = QFile::encodeName(path);
        if (c.file == File::Running) {
            ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the player's bytes") > 0);
        }
        ASSERT_EQ(::chmod(name.constData(), 0755), 0);
        if (root) {
            for (const QString& owned : {folder.path(), folder.filePath("Bin32"), path})
                ASSERT_EQ(::chown(QFile::encodeName(owned).constData(), stand_in::kPlayer,
                                  stand_in::kPlayer),
                          0);
        }
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        std::optional<LockHolder> holder;
        if (c.holder) {
            holder.emplace(path, *c.holder, LockHolder::Keeping::ByteRange);
            ASSERT_TRUE(holder->Held());
        }
        if (c.file == File::ReadOnly) {
            ASSERT_EQ(::chmod(name.constData(), 0444), 0);
        }
        QProcess running;
        if (c.file == File::Running) {
            running.start(path, {QStringLiteral("600")});
            ASSERT_TRUE(running.waitForStarted()) << running.errorString().toStdString();
            ASSERT_LT(::open(name.constData(), O_WRONLY | O_CLOEXEC), 0);
            ASSERT_EQ(errno, ETXTBSY);
        }

        QProcess child;
        child.setProcessEnvironment(StandInEnvironment("nfs"));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList command{QStringLiteral(WORKER_FILE_REMOVE_CHILD), path};
        if (root)
            child.start(QStringLiteral("/usr/bin/setpriv"), stand_in::AsPlayer(command));
        else
            child.start(command[0], command.mid(1));
        ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
        running.kill();
        running.waitForFinished();
        holder.reset();

        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), c.removed ? 0 : 2);
        EXPECT_EQ(QFileInfo::exists(path), !c.removed);
        if (!c.removed) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), before);
        }
    }
}

} // namespace
