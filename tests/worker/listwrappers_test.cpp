// How the worker reports its list readers: the log line naming the file, and
// on failure one error line naming the reader.
#include "WorkerTestSupport.h"

#include "worker/LauncherThread.h"
#include "worker/MessageTable.h"
#include "worker/ReplyWait.h"

#include <QFile>
#include <QSignalSpy>

#include <functional>

namespace {

// name is the reader's name that the error text must quote. read calls that reader on a worker
// with a list path and returns its result.
struct ReaderCase {
    const char* name;
    const char* logTag; // nullptr: the reader logs no line of its own
    std::function<bool(LauncherThread&, const QString&)> read;
};

// Drops everything up to and including the first "] ", which removes the date prefix. A line with
// no "] " gets indexOf -1, so mid(1) drops only its first character.
QStringList Undated(const QStringList& lines) {
    QStringList texts;
    for (const QString& line : lines)
        texts << line.mid(line.indexOf(QLatin1String("] ")) + 2);
    return texts;
}

const ReaderCase kReaders[] = {
    {"ParseLauncherFileList", "[parselauncherfilelist]",
     [](LauncherThread& w, const QString& p) {
         // ParseLauncherFileList needs somewhere to write its checksum; this test never reads the
         // value.
         quint32 crc = 0;
         return w.ParseLauncherFileList(p, &crc);
     }},
    {"ParseServerList", "[parseserverlist]",
     [](LauncherThread& w, const QString& p) { return w.ParseServerList(p); }},
    {"ParseVersionList", "[parseversionlist]",
     [](LauncherThread& w, const QString& p) { return w.ParseVersionList(p); }},
    {"ParseUpdateList", "[parseupdatelist]",
     [](LauncherThread& w, const QString& p) {
         lists::UpdateFileQueue files;
         lists::PakPatchMap paks;
         // These are just the arguments this reader needs; the test checks only its failure lines.
         return w.ParseUpdateList(p, "launcher/", "/install", files, paks);
     }},
    {"ParseChkFileList", nullptr,
     [](LauncherThread& w, const QString& p) {
         lists::ChkFileQueue files;
         lists::ChkPakMap paks;
         return w.ParseChkFileList(p, files, paks);
     }},
};

TEST(ListWrapperTest, AMissingListIsOneErrorLineNamingTheReader) {
    for (const ReaderCase& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        // Each reader gets a fresh current folder, worker and spy, so the log and the error count
        // start empty.
        TempCurrentFolder folder;
        ReplyWait wait;
        LauncherThread worker(&wait);
        QSignalSpy errors(&worker, &LauncherThread::SigError);
        // The reader is handed the relative name, but both expected lines use this absolute path
        // inside the current folder.
        const QString path = folder.FilePath("missing.xml");

        EXPECT_FALSE(reader.read(worker, QStringLiteral("missing.xml")));

        QStringList expected;
        if (reader.logTag)
            expected << QStringLiteral("%1 (filepath) %2").arg(reader.logTag, path);
        const QString error =
            QStringLiteral("\"%1\" - error: loading \"%2\" failed.").arg(reader.name, path);
        expected << QStringLiteral("[Error] ") + error;
        // Expected log: the reader's own path line when it has a tag, then the error line. The
        // error signal carries the same text without the "[Error] " prefix.
        EXPECT_EQ(Undated(worker.Log().Lines()), expected);
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), error);
    }
}

TEST(ListWrapperTest, AGoodServerListFillsTheWorker) {
    TempCurrentFolder folder;
    QFile list(folder.FilePath("serverlist.xml"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The second server has no port attribute; the file server is given its own port.
    list.write("<serverlist><server url=\"http://127.0.0.1/v/\" port=\"8080\"/>"
               "<server url=\"http://127.0.0.1/w/\"/>"
               "<file_server url=\"http://127.0.0.1/f/\" port=\"81\"/></serverlist>");
    list.close();
    ReplyWait wait;
    LauncherThread worker(&wait);
    QSignalSpy errors(&worker, &LauncherThread::SigError);
    ASSERT_TRUE(worker.ParseServerList(list.fileName()));
    EXPECT_EQ(errors.count(), 0);
    ASSERT_EQ(worker.ServerList().size(), 2u);
    EXPECT_EQ(worker.ServerList()[0].toString(), QStringLiteral("http://127.0.0.1:8080/v/"));
    // A server with no port attribute comes back with port 80.
    EXPECT_EQ(worker.ServerList()[1].port(), 80);
    EXPECT_EQ(worker.FileServerUrl().toString(), QStringLiteral("http://127.0.0.1:81/f/"));
}

TEST(ListWrapperTest, TheUpdateListShowsItsStatusWord) {
    TempCurrentFolder folder;
    ReplyWait wait;
    LauncherThread worker(&wait);
    QSignalSpy labels(&worker, &LauncherThread::SigMessageLabel);
    lists::UpdateFileQueue files;
    lists::PakPatchMap paks;
    // The status label appears even though the list is missing; the test ignores the result and
    // checks only the label.
    worker.ParseUpdateList("missing.xml", "launcher/", folder.Path(), files, paks);
    ASSERT_EQ(labels.count(), 1);
    EXPECT_EQ(labels.at(0).at(0).toString(), GetMessageText(14));
}

} // namespace
