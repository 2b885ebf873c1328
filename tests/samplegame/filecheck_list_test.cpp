/*
 * Checks the file check list that the sample game publishes as file/filechk.xml against the
 * generated game. The suite generates one sample game that all its tests share. Each test's SetUp
 * reads the list into files_ for plain files and paks_ for packed files by pak, and stops the test
 * if generation or reading failed. One test compares every listed name and CRC with the expected
 * install and its manifest. The other opens the repair paks that the entries name and checks that
 * each holds the listed bytes.
 */
#include "tests/samplegame/SampleGameChecks.h"
#include "tests/samplegame/SampleGameFolder.h"
#include "tests/samplegame/ZipEntries.h"
#include "worker/ChkFileListReader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FileCheckListTest : public testing::Test {
protected:
    // Generating runs a Python subprocess, so it is done once per suite. The reset then deletes
    // the temporary folder.
    static void SetUpTestSuite() { sample_ = std::make_unique<SampleGameFolder>(); }
    static void TearDownTestSuite() { sample_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(sample_->Generated()) << sample_->Errors().toStdString();
        ASSERT_EQ(
            lists::ReadChkFileList(sample_->Path(QStringLiteral("file/filechk.xml")), files_, paks_)
                .toStdString(),
            "");
    }

    static std::unique_ptr<SampleGameFolder> sample_;
    lists::ChkFileQueue files_;
    lists::ChkPakMap paks_;
};

std::unique_ptr<SampleGameFolder> FileCheckListTest::sample_;

// Sorting makes the comparison ignore order, for example {"b", "a"} gives "a\nb". The parameter is
// a copy, so the caller's list stays unsorted.
std::string Lines(QStringList lines) {
    lines.sort();
    return lines.join(u'\n').toStdString();
}

TEST_F(FileCheckListTest, ListsEveryInstalledFileAndPackedFileWithItsCrc) {
    QStringList listed;
    for (const lists::ChkFileEntry& file : files_) {
        EXPECT_EQ(file.action, lists::FileAction::Add);
        EXPECT_EQ(file.sourceName, file.targetName);
        listed << QStringLiteral("file %1 %2").arg(file.targetName, CrcText(file.crc));
        // The check compares the installed file itself.
        EXPECT_EQ(CrcText(Crc32(sample_->Bytes(QStringLiteral("expected/") + file.targetName))),
                  CrcText(file.crc))
            << file.targetName.toStdString();
    }
    // Packed entries are only collected here; their CRCs are checked through the manifest
    // comparison below.
    for (const auto& [pakName, pak] : paks_)
        for (const lists::ChkFileEntry& file : pak.files)
            listed << QStringLiteral("packed %1 %2 %3")
                          .arg(pakName, file.targetName, CrcText(file.crc));

    const QJsonObject manifest =
        QJsonDocument::fromJson(sample_->Bytes(QStringLiteral("expected/manifest.json"))).object();
    QStringList installed;
    // The manifest stores CRCs as integers; CrcText formats them like the list's values so the
    // lines can match.
    for (const QJsonValue& value : manifest.value(u"files").toArray()) {
        const QJsonObject file = value.toObject();
        installed << QStringLiteral("file %1 %2")
                         .arg(file.value(u"path").toString(),
                              CrcText(file.value(u"crc").toInteger()));
    }
    for (const QJsonValue& value : manifest.value(u"packed").toArray()) {
        const QJsonObject packed = value.toObject();
        installed << QStringLiteral("packed %1 %2 %3")
                         .arg(packed.value(u"pak").toString(), packed.value(u"path").toString(),
                              CrcText(packed.value(u"crc").toInteger()));
    }
    // Without this, two empty lists would pass the equality check.
    EXPECT_FALSE(installed.isEmpty());
    EXPECT_EQ(Lines(listed), Lines(installed));
}

TEST_F(FileCheckListTest, RepairPaksHoldEveryListedFileUnderItsInstallName) {
    std::map<QString, ZipContent> repairPaks;
    std::map<QString, int> served;
    // Each repair pak is read once and cached by name, because every read starts a Python process.
    // An ASSERT inside the lambda only leaves the lambda, so one failing entry does not stop the
    // loops.
    const auto check = [&](const lists::ChkFileEntry& file) {
        SCOPED_TRACE(file.targetName.toStdString());
        if (repairPaks.count(file.pakName) == 0) {
            std::optional<ZipContent> pak =
                ZipEntries::Read(sample_->Path(QStringLiteral("file/") + file.pakName));
            ASSERT_TRUE(pak.has_value()) << file.pakName.toStdString();
            repairPaks[file.pakName] = std::move(*pak);
        }
        // The check mounts the repair pak in the launcher folder and reads
        // the file under the list's name below that folder.
        const QByteArray* bytes = ZipEntries::Find(repairPaks[file.pakName], file.sourceName);
        ASSERT_NE(bytes, nullptr) << file.pakName.toStdString();
        EXPECT_EQ(CrcText(Crc32(*bytes)), CrcText(file.crc));
        ++served[file.pakName];
    };
    for (const lists::ChkFileEntry& file : files_)
        check(file);
    for (const auto& [pakName, pak] : paks_)
        for (const lists::ChkFileEntry& file : pak.files)
            check(file);

    // Every file published under file/ except the list itself must be named by some entry. Every
    // named pak was already opened above.
    QStringList published = QDir(sample_->Path(QStringLiteral("file"))).entryList(QDir::Files);
    published.removeOne(QStringLiteral("filechk.xml"));
    QStringList named;
    for (const auto& [pakName, count] : served)
        named << pakName;
    EXPECT_EQ(Lines(published), Lines(named));
    // At least one repair pak serves two or more entries, so a shared pak is covered.
    EXPECT_TRUE(
        std::any_of(served.begin(), served.end(), [](const auto& pak) { return pak.second >= 2; }));
}

} // namespace
