// Which report file the report sender reads: only a plain file name in the
// install folder, and not an oversized one.
#include "rapsend/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An install folder with its log, a sub-folder, and a secret beside it.
class ReportFileTest : public testing::Test {
protected:
    // Builds a temporary tree with an install folder holding ovlauncher.log and logs/old.log, a
    // sibling outside/secret.log, and a directory link to the install folder. Inside install it
    // also places three links named like logs: one to the outside secret, one back to the
    // install's own log, and one to a file that does not exist.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        QDir(root_.path()).mkpath("install/ovtools");
        QDir(root_.path()).mkpath("install/logs");
        QDir(root_.path()).mkpath("outside");
        Write("install/ovlauncher.log", "[2024/01/02 03:04:05] [Error] x\n");
        Write("install/logs/old.log", "old");
        Write("outside/secret.log", "secret");
        // The directory link lets the table check that a folder reached through a link is still
        // accepted when the upload is a plain name.
        ASSERT_TRUE(QFile::link(Path("install"), Path("link-to-install")));
        // Links in the install folder named like a log.
        ASSERT_TRUE(QFile::link(Path("outside/secret.log"), Path("install/linked.log")));
        // The table refuses this link too, even though its target is the accepted log in the same
        // folder, so refusal does not depend on where a link points.
        ASSERT_TRUE(QFile::link(Path("install/ovlauncher.log"), Path("install/inside.log")));
        ASSERT_TRUE(QFile::link(Path("outside/missing.log"), Path("install/dangling.log")));
    }

    QString Path(const QString& relative) const { return root_.filePath(relative); }

    void Write(const QString& relative, const QByteArray& bytes) {
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Passed as the third argument of ReadReportFile; the folder argument is checked against this
    // one, so "install/logs" and "outside" are refused even for names that exist there.
    QString install() const { return Path("install"); }

    QTemporaryDir root_;
};

TEST_F(ReportFileTest, ReadsOnlyAPlainNameInTheInstallFolder) {
    struct Case {
        const char* dir; // relative to the temporary root; "" stays empty
        const char* upload;
        bool accepted;
    };
    // The cases show the accepted shape: the folder resolves to the install folder (trailing
    // slash, "ovtools/.." and the linked folder all pass), and the upload is one existing regular
    // file name with at most a leading "./". A doubled slash, any sub-path, "..", backslashes,
    // absolute paths, bare "." or "" and directories are refused.
    const Case cases[] = {
        {"install", "./ovlauncher.log", true},
        {"install", "ovlauncher.log", true},
        {"install/", "ovlauncher.log", true},
        {"install/ovtools/..", "./ovlauncher.log", true},
        {"link-to-install", "./ovlauncher.log", true},
        {"install", "../outside/secret.log", false},
        {"install", "./../outside/secret.log", false},
        {"install", "..\\outside\\secret.log", false},
        {"install", "logs/old.log", false},
        {"install", "./logs/old.log", false},
        {"install", ".//ovlauncher.log", false},
        {"install", "/etc/hostname", false},
        {"install", "..", false},
        {"install", ".", false},
        {"install", "./", false},
        {"install", "", false},
        {"install", "logs", false},
        {"install", "missing.log", false},
        {"outside", "secret.log", false},
        {"install/logs", "old.log", false},
        {"install/ovtools", "../ovlauncher.log", false},
        {"", "", false},
        {"", "ovlauncher.log", false},
        {"install", "linked.log", false},
        {"install", "./linked.log", false},
        {"link-to-install", "linked.log", false},
        {"install", "inside.log", false},
        {"install", "dangling.log", false},
    };
    for (const Case& c : cases) {
        // An empty dir in the table becomes a null QString rather than the temporary root, so the
        // last two cases test an unset folder.
        const QString dir = *c.dir ? Path(c.dir) : QString();
        const rapsend::ReportFile report =
            rapsend::ReadReportFile(dir, QString::fromUtf8(c.upload), install());
        EXPECT_EQ(report.ok, c.accepted)
            << c.dir << " + " << c.upload << ": " << report.error.toStdString();
        // Refusals must always carry an error text; acceptance must yield exactly the bytes
        // written in SetUp.
        if (c.accepted)
            EXPECT_EQ(report.contents, "[2024/01/02 03:04:05] [Error] x\n");
        else
            EXPECT_FALSE(report.error.isEmpty());
    }
}

TEST_F(ReportFileTest, UnreadableFileGivesItsPathAsTheError) {
    const rapsend::ReportFile report = rapsend::ReadReportFile(install(), "./gone.log", install());
    EXPECT_FALSE(report.ok);
    // The error is the folder and upload joined by one slash with the "./" left in, e.g.
    // ".../install" + "./gone.log" gives ".../install/./gone.log".
    EXPECT_EQ(report.error, install() + "/./gone.log");
}

// All 256 byte values, multibyte UTF-8 and a CRLF must come back unchanged, so the read does no
// text decoding or newline translation.
TEST_F(ReportFileTest, ReadsEveryByteOfTheFile) {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    bytes.append("한글\r\n");
    Write("install/ovlauncher.log", bytes);
    const rapsend::ReportFile report =
        rapsend::ReadReportFile(install(), "ovlauncher.log", install());
    ASSERT_TRUE(report.ok);
    EXPECT_EQ(report.contents, bytes.toStdString());
}

TEST_F(ReportFileTest, EmptyFileIsAnEmptyReport) {
    // A zero-byte log is a valid, empty report and not an error.
    Write("install/ovlauncher.log", {});
    const rapsend::ReportFile report =
        rapsend::ReadReportFile(install(), "ovlauncher.log", install());
    ASSERT_TRUE(report.ok);
    EXPECT_TRUE(report.contents.empty());
}

TEST_F(ReportFileTest, RefusesAFileOverTheSizeLimit) {
    struct Case {
        qint64 size;
        bool accepted;
    };
    // The boundary pair: exactly kMaxReportFileBytes is read in full, one byte more is refused
    // with empty contents.
    const Case cases[] = {{rapsend::kMaxReportFileBytes, true},
                          {rapsend::kMaxReportFileBytes + 1, false}};
    for (const Case& c : cases) {
        QFile file(Path("install/ovlauncher.log"));
        // Resizing leaves a sparse file of zero bytes, so the limit can be tested without writing
        // that much data.
        ASSERT_TRUE(file.resize(c.size)); // sparse: no real data written
        const rapsend::ReportFile report =
            rapsend::ReadReportFile(install(), "./ovlauncher.log", install());
        EXPECT_EQ(report.ok, c.accepted) << c.size;
        EXPECT_EQ(report.contents.size(), c.accepted ? static_cast<std::size_t>(c.size) : 0u);
    }
}

TEST(InstallFolderTest, IsTheFolderAboveTheProgramFolder) {
    // The install folder is the parent of the program folder, with the last component dropped.
    EXPECT_EQ(rapsend::InstallFolderOf("/games/tavro2/ovtools"), "/games/tavro2");
}

} // namespace
