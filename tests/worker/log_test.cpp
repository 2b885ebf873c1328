// The worker log's file and lines, error lines with their signals, and the
// start of the report sender with its exact argument string.
#include "WorkerTestSupport.h"

#include "worker/FileVersionText.h"
#include "worker/LauncherThread.h"
#include "worker/RapsendCommand.h"
#include "worker/ReplyWait.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// Matches a line that starts with "[YYYY/MM/DD hh:mm:ss] " and captures the text after it.
const QRegularExpression
    kDatedLine(QStringLiteral(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] (.*)$)"));

// A file that cannot be opened gives an empty list. The empty element produced by the final
// newline is removed, so only real lines are counted.
QStringList FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The undated texts of the log file's lines.
QStringList FileTexts(const QString& path) {
    // A line without the date prefix is kept, but marked "<undated> ", so a comparison fails and
    // shows the line.
    QStringList texts;
    for (const QString& line : FileLines(path)) {
        const QRegularExpressionMatch match = kDatedLine.match(line);
        texts << (match.hasMatch() ? match.captured(1) : QStringLiteral("<undated> ") + line);
    }
    return texts;
}

// Puts a stand-in report sender at ./ovtools/OVRapsend.exe that records its
// arguments, one file per start, each argument on a line after their count.
// A record is written under a name that RecordedStarts never lists and then
// renamed, so a listed record is always complete.
void InstallRecordingRapsend() {
    QDir().mkpath(QStringLiteral("ovtools"));
    QFile script(QStringLiteral("ovtools/OVRapsend.exe"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes the argument count first, then each argument on its own line with printf,
    // so an argument that holds spaces stays one line. $$ gives each start its own file name.
    script.write("#!/bin/sh\n"
                 "folder=\"$(dirname \"$0\")\"\n"
                 "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                 "> \"$folder/.recording.$$\"\n"
                 "mv \"$folder/.recording.$$\" \"$folder/argv.$$\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Lists finished records only, sorted by name, so the first entry is stable when there is one
// start.
QStringList RecordedStarts() {
    return QDir(QStringLiteral("ovtools"))
        .entryList({QStringLiteral("argv.*")}, QDir::Files, QDir::Name);
}

QStringList RecordedArguments(const QString& record) {
    return FileLines(QStringLiteral("ovtools/") + record);
}

// Each test runs in a fresh temporary current folder, so ovlauncher.log and ovtools start empty.
class WorkerLogTest : public ::testing::Test {
protected:
    TempCurrentFolder folder;
    ReplyWait wait;
};

TEST_F(WorkerLogTest, LinesAreDatedAndKeptInOrder) {
    LauncherThread worker(&wait);
    QSignalSpy logged(&worker, &LauncherThread::SigLog);
    worker.LogF("first %d", 1);
    // A non-Latin text checks that LogF keeps UTF-8 intact from the format argument through to the
    // file.
    worker.LogF("%s", "두 번째");
    worker.WriteLog(QStringLiteral("third"));

    EXPECT_EQ(FileTexts("ovlauncher.log"),
              (QStringList{"first 1", QStringLiteral("두 번째"), "third"}));
    for (const QString& line : FileLines("ovlauncher.log"))
        EXPECT_TRUE(kDatedLine.match(line).hasMatch()) << line.toStdString();
    ASSERT_EQ(logged.count(), 3);
    // The log signal carries the text without its date prefix.
    EXPECT_EQ(logged.at(1).at(0).toString(), QStringLiteral("두 번째")) << "signalled undated";
    EXPECT_EQ(worker.Log().Lines().size(), 3);
}

TEST_F(WorkerLogTest, ANewWorkerEmptiesTheLogOfThePreviousStart) {
    {
        LauncherThread worker(&wait);
        worker.LogF("from the previous start");
    }
    // The log file outlives the worker that wrote it; only constructing the next worker empties
    // it.
    EXPECT_EQ(FileTexts("ovlauncher.log"), QStringList{"from the previous start"});
    LauncherThread worker(&wait);
    EXPECT_TRUE(FileLines("ovlauncher.log").isEmpty());
    worker.LogF("now");
    EXPECT_EQ(FileTexts("ovlauncher.log"), QStringList{"now"});
}

TEST_F(WorkerLogTest, LongTextsAreCutNotRejected) {
    LauncherThread worker(&wait);
    const std::string longText(5000, 'a');
    worker.LogF("%s", longText.c_str());
    const QStringList texts = FileTexts("ovlauncher.log");
    ASSERT_EQ(texts.size(), 1);
    // A 5000-character text is not dropped; its first 1023 characters are written as one line.
    EXPECT_EQ(texts.first(), QString(1023, QLatin1Char('a')));
}

TEST_F(WorkerLogTest, TraceLinesGoToTheWindowOnly) {
    LauncherThread worker(&wait);
    QSignalSpy traced(&worker, &LauncherThread::SigTrace);
    worker.TraceF("[setup] pre patch exists : %d", 1);
    ASSERT_EQ(traced.count(), 1);
    EXPECT_EQ(traced.at(0).at(0).toString(), QStringLiteral("[setup] pre patch exists : 1"));
    // A trace line is only signalled; nothing is written to the log file.
    EXPECT_TRUE(FileLines("ovlauncher.log").isEmpty());
}

TEST_F(WorkerLogTest, AnErrorLineIsLoggedSignalledAndReported) {
    InstallRecordingRapsend();
    LauncherThread worker(&wait);
    QSignalSpy logged(&worker, &LauncherThread::SigLog);
    QSignalSpy errors(&worker, &LauncherThread::SigError);
    worker.LogF("before");
    worker.ErrorF("%s", "x");

    // The error text gets the "[Error] " prefix in the file and in SigLog, while SigError carries
    // the bare text.
    EXPECT_EQ(FileTexts("ovlauncher.log"), (QStringList{"before", "[Error] x"}));
    ASSERT_EQ(logged.count(), 2);
    EXPECT_EQ(logged.at(1).at(0).toString(), QStringLiteral("[Error] x"));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("x"));

    // The sender starts asynchronously, so the test first waits for its record. It then waits 200
    // ms more so that a second start would be noticed.
    ASSERT_TRUE(ProcessEventsUntil([] { return RecordedStarts().size() == 1; }));
    QThread::msleep(200);
    ASSERT_EQ(RecordedStarts().size(), 1) << "one report sender per error line";
    const QStringList argv = RecordedArguments(RecordedStarts().first());
    // No ovlauncher.exe with a version here: the version value is empty.
    const QString expected = QStringLiteral("-dir=\"%1\" -ver=\".ovlauncher\" -nat=\"KOR\" "
                                            "-userID=\"\" -charID=\"\" -comment=\"[LAUNCHER]\" "
                                            "-upload=\"./ovlauncher.log\"")
                                 .arg(QFileInfo(folder.Path()).absoluteFilePath());
    // The count "1" shows that the whole string reaches the sender as one argument, not split at
    // its spaces.
    EXPECT_EQ(argv, (QStringList{"1", expected}));
}

TEST_F(WorkerLogTest, AKoreanCommentReachesTheReportSenderUnchanged) {
    InstallRecordingRapsend();
    LauncherThread worker(&wait);
    // A Korean comment has to reach the recorded arguments unchanged, not re-encoded.
    worker.ExecRapsend(QStringLiteral("[최초실행]"));
    ASSERT_TRUE(ProcessEventsUntil([] { return RecordedStarts().size() == 1; }));
    const QStringList argv = RecordedArguments(RecordedStarts().first());
    ASSERT_EQ(argv.size(), 2);
    EXPECT_TRUE(argv[1].contains(QStringLiteral("-comment=\"[최초실행]\"")))
        << argv[1].toStdString();
}

TEST_F(WorkerLogTest, AValueWithADoubleQuoteNeverStartsTheReportSender) {
    InstallRecordingRapsend();
    LauncherThread worker(&wait);
    worker.ExecRapsend(QStringLiteral("x\" -upload=\"/etc/shadow"));
    // Nothing signals that no start happened, so the test waits a fixed 500 ms before it looks for
    // a record.
    QThread::msleep(500);
    EXPECT_TRUE(RecordedStarts().isEmpty());
    // The refusal leaves a log line tagged "[rapsend]" as the last line.
    EXPECT_TRUE(FileTexts("ovlauncher.log").last().startsWith("[rapsend]"));
}

TEST(RapsendArgumentTest, KeepsTheExactFormatAndLongValues) {
    RapsendValues values;
    // A 2000-character folder name containing Korean checks that long values are neither cut nor
    // re-encoded.
    values.dir = QStringLiteral("/home/player/게임/") + QString(2000, QLatin1Char('d'));
    values.version = QStringLiteral("1.0.0.84");
    values.nation = QStringLiteral("KOR");
    values.comment = QStringLiteral("[FIRSTRUN]");
    values.upload = QStringLiteral("./ovlauncher.log");
    const std::optional<QString> argument = RapsendArgument(values);
    ASSERT_TRUE(argument);
    // The -ver value is the version followed by ".ovlauncher", and the userID and charID fields
    // stay empty.
    EXPECT_EQ(*argument, QStringLiteral("-dir=\"%1\" -ver=\"1.0.0.84.ovlauncher\" -nat=\"KOR\" "
                                        "-userID=\"\" -charID=\"\" -comment=\"[FIRSTRUN]\" "
                                        "-upload=\"./ovlauncher.log\"")
                             .arg(values.dir));

    // A value holding %2 is taken literally, not as a placeholder.
    values.comment = QStringLiteral("%2 %7");
    EXPECT_TRUE(RapsendArgument(values)->contains(QStringLiteral("-comment=\"%2 %7\"")));
}

TEST(RapsendArgumentTest, RefusesADoubleQuoteInAnyValue) {
    // Each of the seven fields, in turn and on its own, gets a value with a double quote; every
    // case must make RapsendArgument return nothing.
    for (int field = 0; field < 7; ++field) {
        RapsendValues values;
        QString* fields[] = {&values.dir,    &values.version, &values.nation, &values.userId,
                             &values.charId, &values.comment, &values.upload};
        *fields[field] = QStringLiteral("a\"b");
        EXPECT_FALSE(RapsendArgument(values)) << "field " << field;
    }
}

TEST(FileVersionTextTest, MissingOrUnversionedFilesGiveAnEmptyText) {
    TempCurrentFolder folder;
    QFile plain(folder.FilePath("plain.exe"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a program");
    plain.close();
    EXPECT_EQ(GetFileVersionText(QFileInfo(folder.FilePath("missing.exe"))), QString());
    // A missing file and a file whose content is not a program both give an empty QString.
    EXPECT_EQ(GetFileVersionText(QFileInfo(plain.fileName())), QString());
}

} // namespace
