// The worker's file locks on file systems whose locks are not the local
// ones: a stand-in for their flock (tests/support/FlockStandIn.cpp) is
// preloaded into a helper process that writes and reads a file through
// them, while this process may hold the file with the real flock.
#include "tests/support/FlockStandIn.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kUnlockedNotice[] = "keeps no file locks";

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

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (c.mode != nullptr)
            for (const std::string& variable : flockstandin::Environment(c.mode)) {
                const std::size_t equals = variable.find('=');
                environment.insert(QString::fromStdString(variable.substr(0, equals)),
                                   QString::fromStdString(variable.substr(equals + 1)));
            }
        QProcess child;
        child.setProcessEnvironment(environment);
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

} // namespace
