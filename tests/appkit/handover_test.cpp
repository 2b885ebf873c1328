/*
 * Tests appkit::HandOverToMiniDownloader. It starts "tavro2.exe" in the given folder with the
 * given arguments. When that program is missing or cannot run, it first fetches "minilauncher.lst"
 * and then "tavro2.exe_" from the information address, checks the program against the list's CRC,
 * makes it executable and starts it. The fixture serves a site folder through a PublisherProcess,
 * and a shell script that records its arguments stands in for the program. The failure cases check
 * the outcome, parts of the error text, which requests reached the server, and that nothing is
 * left in the program folder.
 */
#include "appkit/MiniDownloaderHandOver.h"
#include "platform/LauncherFileListBound.h"
#include "tests/transfer/FramingResponses.h"
#include "tests/transfer/Polling.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/RawHttpServer.h"
#include "tests/transfer/ScopedInetTimeouts.h"
#include "tests/transfer/StallingResponses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

#include <zlib.h>

namespace {

using appkit::HandOverResult;

// Stands in for "tavro2.exe": writes its arguments, one a line, to "started.txt"
// beside it (complete once it exists).
const QByteArray kRecordingProgram =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/started.txt\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n";

// The zlib CRC-32 of the bytes, the value that the list's crc attribute gives for a file.
quint32 Crc(const QByteArray& bytes) {
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()),
                                      static_cast<uInt>(bytes.size())));
}

bool Write(const QString& path, const QByteArray& bytes) {
    // Creates any missing parent folders first; the result is true only when every byte was
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The tavro2.exe entry carries crc as eight upper-case hex digits padded with zeros; for example,
// 0xabc gives "00000ABC".
QByteArray LauncherList(quint32 crc) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<update>\n"
           "  <file name=\"ovlauncher.exe\" crc=\"0000ABCD\"/>\n"
           "  <file name=\"tavro2.exe\" crc=\"" +
           QByteArray::number(crc, 16).toUpper().rightJustified(8, '0') + "\"/>\n</update>\n";
}

class HandOverTest : public ::testing::Test {
protected:
    // The program folder and the information server's folder.
    QTemporaryDir folder_;
    // siteFolder_ is declared before sitePath_, and folder_ before game_ and started_, because
    // members are initialised in declaration order and those initialisers read them.
    QTemporaryDir siteFolder_;
    // The served folder; the publisher logs its requests beside it.
    QString sitePath_ = siteFolder_.filePath(QStringLiteral("site"));
    QDir game_{folder_.path()};
    QString started_ = game_.absoluteFilePath(QStringLiteral("started.txt"));

    // The information address handed to the hand-over: the publisher's /info/ folder.
    QString InfoUrl(const testing_support::PublisherProcess& publisher) const {
        return QString::fromStdString(publisher.Url("/info/"));
    }
    // Publishes the program under the name "tavro2.exe_" with a list giving listedCrc for it; a
    // value other than the program's CRC makes the check fail.
    void Publish(const QByteArray& program, quint32 listedCrc) {
        ASSERT_TRUE(Write(sitePath_ + QStringLiteral("/info/tavro2.exe_"), program));
        ASSERT_TRUE(
            Write(sitePath_ + QStringLiteral("/info/minilauncher.lst"), LauncherList(listedCrc)));
    }
    // Drops the empty piece after the last newline, so a run with no arguments reads back as an
    // empty list. A missing file reads as a single "<not started>", which shows up in the
    // comparison.
    QStringList StartedWith() const {
        QFile file(started_);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    // The script renames its temporary file into place, so once started.txt exists every argument
    // has been written.
    bool WaitForStart() const {
        return testing_support::WaitUntil([&] { return QFile::exists(started_); });
    }
    // Nothing but what the test put there is left in the program folder.
    QStringList Entries() const {
        // Hidden files are listed too, so a leftover hidden file would also show.
        return game_.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(HandOverTest, StartsTheMiniDownloaderWithTheArgumentVector) {
    const QString program = game_.absoluteFilePath(QStringLiteral("tavro2.exe"));
    ASSERT_TRUE(Write(program, kRecordingProgram));
    // Owner read, write and execute only, which is enough for the hand-over to start the script.
    ASSERT_TRUE(
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Non-ASCII text, quotes, spaces and shell characters must each arrive as one argument,
    // unsplit and uninterpreted.
    const QStringList arguments{QStringLiteral("-id"), QStringLiteral("홍길동@vorn"),
                                QStringLiteral("two \"quoted\" words"), QStringLiteral("$HOME;ls")};

    // The program is present and can run, so the expected outcome is Started, with no fetch.
    const HandOverResult result =
        appkit::HandOverToMiniDownloader(game_, arguments, QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(result.outcome, HandOverResult::Started);
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(StartedWith(), arguments);
}

TEST_F(HandOverTest, MissingProgramIsFetchedVerifiedMadeExecutableAndStarted) {
    // The list gives the program's true CRC, so the fetched file passes the check.
    Publish(kRecordingProgram, Crc(kRecordingProgram));
    testing_support::PublisherProcess publisher(sitePath_.toStdString());

    const HandOverResult result = appkit::HandOverToMiniDownloader(
        game_, {QStringLiteral("-key"), QStringLiteral("k")}, InfoUrl(publisher));
    EXPECT_EQ(result.outcome, HandOverResult::FetchedStarted) << result.errorText.toStdString();
    const QFileInfo program(game_.absoluteFilePath(QStringLiteral("tavro2.exe")));
    EXPECT_TRUE(program.isExecutable());
    QFile file(program.absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kRecordingProgram);
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(StartedWith(), (QStringList{QStringLiteral("-key"), QStringLiteral("k")}));
    // Only the started program and its record remain; no list or temporary file is left behind.
    EXPECT_EQ(Entries(),
              (QStringList{QStringLiteral("started.txt"), QStringLiteral("tavro2.exe")}));
}

TEST_F(HandOverTest, UnstartableProgramIsReplacedByTheFetchedOne) {
    // A program file that cannot run (no execute permission) is fetched again.
    ASSERT_TRUE(Write(game_.absoluteFilePath(QStringLiteral("tavro2.exe")), "old"));
    Publish(kRecordingProgram, Crc(kRecordingProgram));
    testing_support::PublisherProcess publisher(sitePath_.toStdString());

    const HandOverResult result = appkit::HandOverToMiniDownloader(game_, {}, InfoUrl(publisher));
    EXPECT_EQ(result.outcome, HandOverResult::FetchedStarted) << result.errorText.toStdString();
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(StartedWith(), QStringList());
}

TEST_F(HandOverTest, FailedFetchStartsNothingAndSaysWhy) {
    const struct {
        const char* what;
        bool publishProgram;
        bool publishList;
        bool wrongCrc;
        const char* errorPart; // a piece of the error text
    } cases[] = {
        {"wrong CRC", true, true, true, "CRC"},
        {"program missing on the server (404)", false, true, false, "404"},
        {"list missing on the server (404)", true, false, false, "404"},
    };
    // Each case gets fresh folders and its own publisher, so no case sees another case's files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir game;
        QTemporaryDir siteFolder;
        const QString site = siteFolder.filePath(QStringLiteral("site"));
        if (c.publishProgram) {
            ASSERT_TRUE(Write(site + QStringLiteral("/info/tavro2.exe_"), kRecordingProgram));
        }
        if (c.publishList) {
            // XOR with 1 flips the lowest bit of the CRC only in the wrong-CRC case, so the list
            // then names a value the program does not match.
            ASSERT_TRUE(Write(site + QStringLiteral("/info/minilauncher.lst"),
                              LauncherList(Crc(kRecordingProgram) ^ (c.wrongCrc ? 1u : 0u))));
        }
        // The info folder exists even when neither file is published, so a missing file is
        // answered with 404.
        QDir().mkpath(site + QStringLiteral("/info"));
        testing_support::PublisherProcess publisher(site.toStdString());

        const HandOverResult result = appkit::HandOverToMiniDownloader(
            QDir(game.path()), {}, QString::fromStdString(publisher.Url("/info/")));
        EXPECT_EQ(result.outcome, HandOverResult::FetchFailed);
        EXPECT_TRUE(result.errorText.contains(QString::fromLatin1(c.errorPart)))
            << result.errorText.toStdString();
        // A failed fetch must leave the game folder entirely empty, hidden entries included.
        EXPECT_TRUE(
            QDir(game.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << QDir(game.path())
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                   .join(' ')
                   .toStdString();
    }
}

TEST_F(HandOverTest, ServerUnreachableIsAFailureWithTheDownloaderText) {
    // The information address points at this port, so the failure comes from the download itself.
    const std::uint16_t port = testing_support::ClosedPort();
    const HandOverResult result = appkit::HandOverToMiniDownloader(
        game_, {}, QStringLiteral("http://127.0.0.1:%1/info/").arg(port));
    EXPECT_EQ(result.outcome, HandOverResult::FetchFailed);
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
}

// The list is refused past the bound that every reader of it keeps, by its
// download: the program is not fetched.
TEST_F(HandOverTest, ListPastTheBoundIsRefused) {
    Publish(kRecordingProgram, Crc(kRecordingProgram));
    QByteArray list = LauncherList(Crc(kRecordingProgram));
    // Pads the list with spaces to one byte past the bound; the expected text shows that the bound
    // is 1048576, so the body is 1048577 bytes.
    list.append(QByteArray(
        static_cast<qsizetype>(platform::kMaxLauncherFileListBytes) + 1 - list.size(), ' '));
    ASSERT_TRUE(Write(sitePath_ + QStringLiteral("/info/minilauncher.lst"), list));
    testing_support::PublisherProcess publisher(sitePath_.toStdString());

    const HandOverResult result = appkit::HandOverToMiniDownloader(game_, {}, InfoUrl(publisher));

    EXPECT_EQ(result.outcome, HandOverResult::FetchFailed);
    EXPECT_EQ(result.errorText,
              QStringLiteral("Content-Length 1048577 is too large, this download holds at most "
                             "1048576 bytes"));
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
    EXPECT_EQ(publisher.LogLines().size(), 1u) << "only the list is asked for";
}

// The list is downloaded no further than its reader reads it, whatever the
// headers of its response say: the download refuses it, not the reader, and
// the program is not asked for.
TEST_F(HandOverTest, ListDownloadStopsAtTheBound) {
    // Three times the bound, so a download that read past the bound would have far more to take.
    const std::string body(3 * platform::kMaxLauncherFileListBytes, '#');
    for (const testing_support::RawResponse& response :
         testing_support::ResponsesPastABound(body)) {
        SCOPED_TRACE(response.name);
        const testing_support::RawHttpServer server(response.bytes);

        const HandOverResult result = appkit::HandOverToMiniDownloader(
            game_, {}, QString::fromStdString(server.Url("/info/")));

        EXPECT_EQ(result.outcome, HandOverResult::FetchFailed);
        EXPECT_FALSE(result.errorText.isEmpty());
        // An error beginning with the list's name would come from the reader, meaning the list had
        // been downloaded whole.
        EXPECT_FALSE(result.errorText.startsWith(QStringLiteral("\"minilauncher.lst\": ")))
            << "the list was downloaded whole and read: " << result.errorText.toStdString();
        EXPECT_EQ(server.RequestLines(),
                  std::vector<std::string>{"GET /info/minilauncher.lst HTTP/1.1"});
        EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
    }
}

// A list response that frames its body in two ways, or a part that answers
// no range asked, is refused by the download: the program is not asked for.
TEST_F(HandOverTest, ListReadTwoWaysOrAPartUnaskedIsRefused) {
    for (const testing_support::RawResponse& response :
         testing_support::ResponsesRefusedWhole(LauncherList(1).toStdString())) {
        SCOPED_TRACE(response.name);
        const testing_support::RawHttpServer server(response.bytes);

        const HandOverResult result = appkit::HandOverToMiniDownloader(
            game_, {}, QString::fromStdString(server.Url("/info/")));

        EXPECT_EQ(result.outcome, HandOverResult::FetchFailed);
        // Every refused framing must end with the same downloader error code.
        EXPECT_TRUE(result.errorText.endsWith(QStringLiteral("Error:12152")))
            << result.errorText.toStdString();
        EXPECT_EQ(server.RequestLines(),
                  std::vector<std::string>{"GET /info/minilauncher.lst HTTP/1.1"});
        EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
    }
}

// The hand-over waits for its download before any window exists, with no
// way to cancel it: a stalled download ends it with the time-out, a failure
// like any other.
TEST_F(HandOverTest, StalledListDownloadEndsWithTheTimeout) {
    // Short time-outs for the downloads in this test, in force until timeouts goes out of scope.
    const testing_support::ScopedInetTimeouts timeouts(2000, 20000, 1000);
    for (const testing_support::StallingResponse& stall :
         testing_support::StallingResponses(std::chrono::milliseconds(20))) {
        SCOPED_TRACE(stall.name);
        const testing_support::RawHttpServer server(stall.response, stall.drip);

        const HandOverResult result = appkit::HandOverToMiniDownloader(
            game_, {}, QString::fromStdString(server.Url("/info/")));

        EXPECT_EQ(result.outcome, HandOverResult::FetchFailed);
        // Every kind of stall must end with the same code, the one for the time-out.
        EXPECT_TRUE(result.errorText.endsWith(QStringLiteral("Error:12002")))
            << result.errorText.toStdString();
        EXPECT_EQ(server.RequestLines(),
                  std::vector<std::string>{"GET /info/minilauncher.lst HTTP/1.1"});
        EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
    }
}

TEST_F(HandOverTest, ListWithoutACrcForTheProgramIsRefused) {
    // The list gives "00000000" for the program, which the test expects to count as no CRC and to
    // be refused.
    Publish(kRecordingProgram, 0);
    testing_support::PublisherProcess publisher(sitePath_.toStdString());
    const HandOverResult result = appkit::HandOverToMiniDownloader(game_, {}, InfoUrl(publisher));
    EXPECT_EQ(result.outcome, HandOverResult::FetchFailed);
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
}

} // namespace
