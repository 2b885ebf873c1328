/*
 * Checks that the lists a generated sample game folder publishes agree with the files served
 * beside them. It covers the server list's URLs, the CRCs in the launcher file list, the version
 * list's archives and CRCs, and the update list inside each version's first archive. One
 * SampleGameFolder is built in SetUpTestSuite and shared by every test, and SetUp stops each test
 * at once if generation failed. Reading goes through the worker's own list readers, which return
 * an empty error text on success.
 */
#include "tests/samplegame/SampleGameChecks.h"
#include "tests/samplegame/SampleGameFolder.h"
#include "tests/samplegame/ZipEntries.h"
#include "worker/LauncherFileListReader.h"
#include "worker/ServerListReader.h"
#include "worker/UpdateListReader.h"
#include "worker/VersionListReader.h"
#include "worker/VersionNumber.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class PublisherListsTest : public testing::Test {
protected:
    // Generated once per suite rather than per test, since the tests only read the folder.
    static void SetUpTestSuite() { sample_ = std::make_unique<SampleGameFolder>(); }
    static void TearDownTestSuite() { sample_.reset(); }

    // A fatal failure in SetUp keeps the test body from running against a folder that failed to
    // build, and prints the generator's errors.
    void SetUp() override { ASSERT_TRUE(sample_->Generated()) << sample_->Errors().toStdString(); }

    static QString Path(const QString& relative) { return sample_->Path(relative); }

    // A fatal failure here only leaves this helper; the caller goes on with empty maps, and its
    // own checks on them then fail.
    static void ReadVersions(lists::VersionMap& versions, lists::VersionMap& starts) {
        ASSERT_EQ(lists::ReadVersionList(Path(QStringLiteral("version/versionlist.xml")), versions,
                                         starts)
                      .toStdString(),
                  "");
    }

    static std::unique_ptr<SampleGameFolder> sample_;
};

std::unique_ptr<SampleGameFolder> PublisherListsTest::sample_;

TEST_F(PublisherListsTest, ServerListNamesTheVersionAndFileFoldersOfTheBaseUrl) {
    lists::ServerList servers;
    ASSERT_EQ(
        lists::ReadServerList(Path(QStringLiteral("info/serverlist.xml")), servers).toStdString(),
        "");
    // The server list must name the "version/" folder as its one version server and the "file/"
    // folder as its file server, both under the sample's base URL, with the sample's port kept.
    const QString base = QString::fromLatin1(SampleGameFolder::kBaseUrl);
    ASSERT_EQ(servers.servers.size(), 1u);
    EXPECT_EQ(servers.servers[0].toString(), base + QStringLiteral("version/"));
    // QUrl::port() returns -1 when the URL names no port, so this catches a port lost from the
    // URL.
    EXPECT_EQ(servers.servers[0].port(), SampleGameFolder::kPort);
    EXPECT_EQ(servers.fileServer.toString(), base + QStringLiteral("file/"));
    EXPECT_EQ(servers.fileServer.port(), SampleGameFolder::kPort);
}

TEST_F(PublisherListsTest, LauncherFileListCarriesTheCrcOfEveryServedFile) {
    quint32 miniDownloaderCrc = 0;
    ASSERT_EQ(lists::ReadLauncherFileList(Path(QStringLiteral("info/minilauncher.lst")),
                                          miniDownloaderCrc)
                  .toStdString(),
              "");
    // Both sides go through CrcText so that a mismatch prints as readable text rather than two
    // numbers.
    EXPECT_EQ(CrcText(miniDownloaderCrc),
              CrcText(Crc32(sample_->Bytes(QStringLiteral("info/tavro2.exe_")))));

    // The information server serves each file under its bare name, a program
    // file with "_" appended.
    QFile list(Path(QStringLiteral("info/minilauncher.lst")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&list);
    int launcherFiles = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"file")
            continue;
        const QString name = xml.attributes().value(QLatin1StringView("name")).toString();
        if (name == u"tavro2.exe")
            continue;
        ++launcherFiles;
        // QFileInfo keeps only the last path part, so a listed "bin/game.exe" is fetched as
        // "info/game.exe_".
        QString served = QFileInfo(name).fileName();
        if (name.endsWith(u".exe"))
            served += u'_';
        const QByteArray bytes = sample_->Bytes(QStringLiteral("info/") + served);
        EXPECT_FALSE(bytes.isEmpty()) << served.toStdString();
        // The attribute is upper-cased before the comparison, so a list that writes its CRCs in
        // lower-case hex still matches.
        EXPECT_EQ(CrcText(Crc32(bytes)),
                  xml.attributes().value(QLatin1StringView("crc")).toString().toUpper())
            << name.toStdString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Requires at least two such files, so the loop checks more than a single entry.
    EXPECT_GE(launcherFiles, 2);
}

TEST_F(PublisherListsTest, VersionListNamesEveryArchiveWithItsCrc) {
    lists::VersionMap versions, starts;
    ReadVersions(versions, starts);
    ASSERT_EQ(starts.size(), 1u);
    const auto& [start, startEntry] = *starts.begin();
    // The start version is listed as a version too, so that a game installed
    // at it is patched rather than installed again.
    ASSERT_EQ(versions.count(start), 1u);
    EXPECT_EQ(versions.at(start).names, startEntry.names);
    // The start version must also be the lowest key of the ordered map.
    EXPECT_EQ(versions.begin()->first, start);

    // The sample must hold a full version later than the start and at least one version split over
    // two or more archives, so both shapes reach the reader.
    bool laterFullVersion = false;
    bool twoArchives = false;
    for (const auto& [version, entry] : versions) {
        SCOPED_TRACE(lists::VersionText(version).toStdString());
        laterFullVersion = laterFullVersion || (version > start && entry.full);
        twoArchives = twoArchives || entry.names.size() >= 2;
        // names and crcs are parallel: crcs[i] is the CRC of names[i].
        ASSERT_EQ(entry.names.size(), entry.crcs.size());
        for (qsizetype i = 0; i < entry.names.size(); ++i) {
            const QByteArray archive = sample_->Bytes(QStringLiteral("version/") + entry.names[i]);
            ASSERT_FALSE(archive.isEmpty()) << entry.names[i].toStdString();
            EXPECT_EQ(CrcText(Crc32(archive)), CrcText(entry.crcs[i]))
                << entry.names[i].toStdString();
        }
    }
    EXPECT_TRUE(laterFullVersion);
    EXPECT_TRUE(twoArchives);
}

TEST_F(PublisherListsTest, EveryVersionCarriesItsUpdateListInItsFirstArchive) {
    lists::VersionMap versions, starts;
    ReadVersions(versions, starts);
    bool fileOnlyInALaterArchive = false;
    for (const auto& [version, entry] : versions) {
        SCOPED_TRACE(lists::VersionText(version).toStdString());
        // Every archive of the version is opened, so a missing one fails here.
        std::vector<ZipContent> archives;
        for (const QString& name : entry.names) {
            std::optional<ZipContent> archive =
                ZipEntries::Read(Path(QStringLiteral("version/") + name));
            ASSERT_TRUE(archive.has_value());
            archives.push_back(std::move(*archive));
        }
        const QByteArray* list = ZipEntries::Find(archives.front(), QStringLiteral("update.xml"));
        ASSERT_NE(list, nullptr);
        // ReadUpdateList takes a path, so the extracted bytes go to a temporary file; the flush
        // makes every byte visible to the reader while the file is still open.
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        ASSERT_EQ(file.write(*list), list->size());
        ASSERT_TRUE(file.flush());

        lists::UpdateFileQueue files;
        lists::PakPatchMap paks;
        ASSERT_EQ(lists::ReadUpdateList(file.fileName(), QStringLiteral("/l"), QStringLiteral("/d"),
                                        files, paks)
                      .toStdString(),
                  "");
        EXPECT_FALSE(files.empty());
        // A step whose archives split its files: the patcher must look
        // beyond the first archive.
        const auto onlyInALaterArchive = [&](const lists::UpdateFileEntry& file) {
            // Only patch (not full) versions count, and deleted files carry no data; a name
            // missing from the first archive must come from a later one.
            return !entry.full && file.action != lists::FileAction::Del &&
                   ZipEntries::Find(archives.front(), file.source.mid(3)) == nullptr;
        };
        fileOnlyInALaterArchive =
            fileOnlyInALaterArchive || std::any_of(files.begin(), files.end(), onlyInALaterArchive);
        // Pak patch entries are checked in the same way as plain files.
        for (const auto& [pakName, pak] : paks)
            fileOnlyInALaterArchive =
                fileOnlyInALaterArchive ||
                std::any_of(pak.files.begin(), pak.files.end(), onlyInALaterArchive);
    }
    // Across all versions, at least one file must live beyond the first archive.
    EXPECT_TRUE(fileOnlyInALaterArchive);
}

} // namespace
