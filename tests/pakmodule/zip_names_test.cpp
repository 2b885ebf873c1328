// Names that are not plain ASCII: entries written by the module are marked
// as made by Unix with the UTF-8 name flag, so that Info-ZIP's unzip and
// zipinfo, libarchive's bsdtar and Python's zipfile list and extract them
// under their own names.
#include "tests/pakmodule/PakFolderTest.h"
#include "tests/pakmodule/ZipReference.h"

#include "pakmodule/IArchive.h"

#include <QDirIterator>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace ziptest;

class ZipNames : public PakFolderTest {
protected:
    void SetUp() override {
        PakFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        // The game folder is made before the archive under it is opened with kArchiveCreate.
        ASSERT_TRUE(QDir().mkpath(Path("game")));
        // Each path is passed as UTF-8 bytes. With kArchiveRelativePaths, the entry names come out
        // relative to the archive's folder, which is why Names() holds "데이터/한글 파일.txt" and not the
        // full path.
        IArchive* archive = pak_->OpenArchive(Path("game/base.pak").toUtf8().constData(),
                                              kArchiveRelativePaths | kArchiveCreate, nullptr);
        ASSERT_NE(archive, nullptr);
        // content_ is a std::map, so entries are added in byte order of their UTF-8 names.
        // "Data/plain.txt" sorts first because its first byte, 'D' (0x44), is below the lead bytes
        // of the two Hangul names.
        for (const auto& [name, data] : content_) {
            const QByteArray path = Path("game/" + QString::fromStdString(name)).toUtf8();
            ASSERT_EQ(archive->UpdateFile(path.constData(), data.constData(),
                                          static_cast<std::uint64_t>(data.size()),
                                          kArchiveMethodDeflate, 2),
                      ArchiveResult::Ok);
        }
        // Release saves the archive and closes it. Every tool below reads the file only after this
        // has succeeded.
        ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    }

    // Runs a tool in a UTF-8 locale, as a player's desktop has.
    static ProcessResult RunTool(const QString& program, const QStringList& arguments,
                                 const QString& folder = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(environment);
        if (!folder.isEmpty())
            process.setWorkingDirectory(folder);
        process.start(program, arguments);
        ProcessResult result;
        // If the tool does not start within 30 s or does not finish within 60 s, the result is
        // returned as it was default-constructed, with no output captured.
        if (!process.waitForStarted(30000) || !process.waitForFinished(60000))
            return result;
        // A tool that crashes or is killed reports -1, so its exit code can never be mistaken for
        // a success code of 0.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Every file below `folder` is one of the archive's, under its name and
    // with its bytes, and every one of them is there.
    void ExpectExtracted(const QString& folder) const {
        std::set<std::string> names;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The path relative to the extraction folder uses '/' separators, so it can be looked
            // up directly among content_'s keys.
            const std::string name = QDir(folder).relativeFilePath(file).toStdString();
            names.insert(name);
            const auto expected = content_.find(name);
            // Files that are not in content_ get no byte comparison here. They still show up as
            // extras in the name set checked below.
            if (expected != content_.end()) {
                EXPECT_TRUE(ReadFile(file) == expected->second) << name;
            }
        }
        // Comparing the two whole sets catches both missing files and extra files in a single
        // check.
        EXPECT_EQ(names, Names());
    }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : content_)
            names.insert(entry.first);
        return names;
    }

    // Lines are trimmed and blank lines dropped. Collected into a set, the listing's order and any
    // duplicate lines do not affect the comparison.
    static std::set<std::string> Lines(const QByteArray& text) {
        std::set<std::string> lines;
        for (const QByteArray& line : text.split('\n'))
            if (!line.trimmed().isEmpty())
                lines.insert(line.trimmed().toStdString());
        return lines;
    }

    const std::map<std::string, QByteArray> content_ = {
        {"데이터/한글 파일.txt", TextBytes(3000, 1)},
        {"효과음/소리_01.wav", RandomBytes(5000, 2)},
        {"Data/plain.txt", TextBytes(1000, 3)},
    };
};

TEST_F(ZipNames, UnzipExtractsKoreanNamesAsTheyAre) {
    // -q keeps unzip quiet, and -d extracts into the folder "out", which ExpectExtracted then
    // walks.
    const ProcessResult unzip = RunTool("unzip", {"-q", Path("game/base.pak"), "-d", Path("out")});
    ASSERT_EQ(unzip.exitCode, 0) << unzip.err.toStdString();
    ExpectExtracted(Path("out"));
    // Extracted files are the player's to read and change.
    EXPECT_EQ(QFile::permissions(Path("out/Data/plain.txt")) &
                  (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    // "zipinfo -1" prints only the entry names, one per line, so the output can be compared
    // against Names().
    const ProcessResult listed = RunTool("zipinfo", {"-1", Path("game/base.pak")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(Lines(listed.out), Names());
    const ProcessResult details = RunTool("zipinfo", {Path("game/base.pak")});
    // In zipinfo's long listing, " unx " is the host-system column for entries made on Unix. A
    // count of 3 means every entry carries it.
    EXPECT_EQ(details.out.count(" unx "), 3) << details.out.toStdString();
}

TEST_F(ZipNames, BsdtarListsAndExtractsTheNames) {
    const ProcessResult listed = RunTool("bsdtar", {"-tf", Path("game/base.pak")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(Lines(listed.out), Names());
    ASSERT_TRUE(QDir().mkpath(Path("tar")));
    const ProcessResult extracted =
        RunTool("bsdtar", {"-xf", Path("game/base.pak"), "-C", Path("tar")});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err.toStdString();
    ExpectExtracted(Path("tar"));
}

// create_system 3 means Unix, 0o100644 is a regular file with rw-r--r-- permissions, and flag bit
// 0x800 (2048) is the zip UTF-8 name flag.
TEST_F(ZipNames, PythonSeesUnixEntriesWithUtf8Names) {
    ExpectPythonReads(Path("game/base.pak"), content_);
    const ProcessResult python =
        RunPython("import sys, zipfile\n"
                  "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                  "    print(i.create_system, oct(i.external_attr >> 16), i.flag_bits & 0x800)\n",
                  {Path("game/base.pak")});
    ASSERT_EQ(python.exitCode, 0) << python.err.toStdString();
    // The UTF-8 flag only where a name needs it (entries in name order).
    EXPECT_EQ(python.out, "3 0o100644 0\n3 0o100644 2048\n3 0o100644 2048\n");
}

} // namespace
