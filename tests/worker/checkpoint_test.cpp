// The version checkpoint "resume.dat".
#include "WorkerTestSupport.h"

#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QFile>

namespace {

class CheckpointTest : public ::testing::Test {
protected:
    // A file that cannot be opened reads as "<missing>", so a test can compare absence like any
    // other content.
    QByteArray Content() const {
        QFile file(folder.FilePath("resume.dat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void SetContent(const QByteArray& content) const {
        QFile file(folder.FilePath("resume.dat"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    TempCurrentFolder folder;
    ReplyWait wait;
    LauncherThread worker{&wait};
    // The worker gets the temporary current folder as its install folder, so resume.dat lands
    // where Content() reads it.
    QDir install{folder.Path()};
};

TEST_F(CheckpointTest, RoundTrip) {
    // Three versions: one whose four 16-bit parts differ, zero, and the largest quint64, so
    // nothing is lost at either end of the range.
    for (const quint64 version : {0x0001000200030004ull, 0ull, 0xFFFFFFFFFFFFFFFFull}) {
        ASSERT_TRUE(worker.WriteResumeFile(install, version));
        EXPECT_EQ(Content(), QByteArray::number(version));
        // Preset to a value no case writes, so a read that leaves the output untouched cannot
        // pass.
        quint64 read = 12345;
        ASSERT_TRUE(worker.ReadResumeFile(install, &read));
        EXPECT_EQ(read, version);
    }
    // The checkpoint is decimal text: 0x0001000200030004 = 2^48 + 2·2^32 + 3·2^16 + 4 =
    // 281474976710656 + 8589934592 + 196608 + 4 = 281483566841860.
    worker.WriteResumeFile(install, 0x0001000200030004ull);
    EXPECT_EQ(Content(), QByteArray("281483566841860"));
}

TEST_F(CheckpointTest, ContentThatIsNoVersionReadsAsZero) {
    // A broken checkpoint still says that a step was cut off: it reads as 0,
    // a full installation, never as "no checkpoint".
    const QByteArray cases[] = {"", "   ", "abc", "-5", "12x", "99999999999999999999999"};
    for (const QByteArray& content : cases) {
        SetContent(content);
        // Preset to 777 so that only a read that sets 0 passes.
        quint64 read = 777;
        EXPECT_TRUE(worker.ReadResumeFile(install, &read)) << content.constData();
        EXPECT_EQ(read, 0u) << content.constData();
    }
}

TEST_F(CheckpointTest, MissingCheckpointIsLoggedAndRemoveIsHarmless) {
    // A missing file makes the read fail, leaves the output at 5 and writes exactly one log line
    // that ends with the file's path and the open-failure message.
    quint64 read = 5;
    EXPECT_FALSE(worker.ReadResumeFile(install, &read));
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(worker.Log().Lines().size(), 1);
    EXPECT_TRUE(worker.Log().Lines().last().endsWith(
        folder.FilePath("resume.dat") + QStringLiteral(" 파일 열기가 실패하였습니다")));

    // Removing a checkpoint that does not exist must not fail or create the file.
    worker.RemoveResumeFile(install);
    EXPECT_EQ(Content(), QByteArray("<missing>"));
    worker.WriteResumeFile(install, 42);
    worker.RemoveResumeFile(install);
    EXPECT_FALSE(QFile::exists(folder.FilePath("resume.dat")));
}

TEST_F(CheckpointTest, AnUnwritableCheckpointFails) {
    // A missing folder makes the write fail even as root.
    const QDir missing(folder.FilePath("no/such/folder"));
    EXPECT_FALSE(worker.WriteResumeFile(missing, 43));
    // The failed write also must not create any of the missing folders.
    EXPECT_FALSE(QFile::exists(folder.FilePath("no")));
}

} // namespace
