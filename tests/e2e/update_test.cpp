// Updating an installed game, and keeping the mini downloader current.
#include "E2eSupport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using e2e::Count;
using e2e::Texts;

QString Errors(const std::vector<e2e::Event>& events) {
    return Texts(events, "SigError").join('\n');
}

// Counts publisher log lines containing part as a substring, so ".ovt" counts every torrent
// request, e.g. both v1.0.0.3.ovt and v1.0.0.4.ovt; the log grows over the publisher's life, so
// tests compare with a count taken before a run.
int Requests(const e2e::SampleGame& game, const std::string& part) {
    int n = 0;
    for (const std::string& line : game.Requests())
        n += line.find(part) != std::string::npos;
    return n;
}

// Gives the file's bytes, or an empty array when it cannot be opened, so a missing file equals an
// empty expectation, as in the missing case below.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UpdateTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
};

TEST_F(UpdateTest, AnInstalledMiddleVersionGetsOnlyTheLaterSteps) {
    e2e::SampleGame older(folder.path() + "/older", "1.0.0.2");
    e2e::Installer installer(folder.path(), older);
    installer.PlaceMiniDownloader(older);
    std::vector<e2e::Event> events = installer.RunHarness();
    ASSERT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    ASSERT_EQ(installer.CompareWith(older), QString());

    e2e::SampleGame newer(folder.path() + "/newer");
    installer.UseGame(newer);
    events = installer.RunThenCheck(newer);
    EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    EXPECT_EQ(Count(events, "SigGameReady"), 2);
    EXPECT_EQ(installer.CompareRunWith(newer), QString());
    EXPECT_EQ(installer.RepairsAfterRun(newer, events), QString());
    // Counted on the newer publisher, whose log holds none of the first install's requests.
    EXPECT_EQ(Requests(newer, ".ovt"), 2) << "only the steps after 1.0.0.2";
    EXPECT_EQ(Requests(newer, "v1.0.0.3.ovt"), 1);
    EXPECT_EQ(Requests(newer, "v1.0.0.4.ovt"), 1);
    // The pattern matches a log line deleting a path ending in /game or /game/ before the closing
    // quote; none means the installed game folder was kept rather than reinstalled.
    EXPECT_EQ(Texts(events, "SigLog").filter(QRegularExpression("^deleting .*/game/?\"$")).size(),
              0);
    EXPECT_EQ(installer.CompareWith(newer), QString());
    EXPECT_FALSE(QFileInfo::exists(installer.InstallFolder() + "/resume.dat"));

    // Lists that end below the installed version: nothing to apply.
    installer.UseGame(older);
    // Taken before the run, since the older log already holds the first install's requests.
    const int torrentsBefore = Requests(older, ".ovt");
    events = installer.RunHarness();
    EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    EXPECT_EQ(Count(events, "SigGameReady"), 1);
    EXPECT_EQ(Requests(older, ".ovt"), torrentsBefore);
    // Compared with newer: the game stays at the newer version and nothing is taken back.
    EXPECT_EQ(installer.CompareWith(newer), QString());
}

TEST_F(UpdateTest, AMissingOrChangedMiniDownloaderIsReplacedFirst) {
    e2e::SampleGame game(folder.path());
    // The program as published, read from the site to compare with what the run puts in place.
    const QByteArray published = Bytes(game.Site() + "/info/tavro2.exe_");
    // An empty array stands for no program on disk, the other value for an old program to be
    // replaced.
    for (const QByteArray& onDisk : {QByteArray(), QByteArray("#!/bin/sh\necho old\n")}) {
        SCOPED_TRACE(onDisk.isEmpty() ? "missing" : "changed");
        QTemporaryDir installRoot;
        e2e::Installer installer(installRoot.path(), game);
        if (!onDisk.isEmpty()) {
            QFile old(installer.InstallFolder() + "/tavro2.exe");
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(onDisk);
        }
        // Unchanged server list requests show the run stopped after the replacement and never
        // fetched the lists.
        const int serverListsBefore = Requests(game, "serverlist.xml");
        const std::vector<e2e::Event> events = installer.RunHarness();
        EXPECT_EQ(Count(events, "SigExecMiniLauncher"), 1);
        EXPECT_EQ(Count(events, "SigGameReady"), 0);
        EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
        EXPECT_EQ(Bytes(installer.InstallFolder() + "/tavro2.exe"), published);
        EXPECT_TRUE(QFileInfo(installer.InstallFolder() + "/tavro2.exe").isExecutable());
        EXPECT_EQ(Requests(game, "serverlist.xml"), serverListsBefore) << "the run ends there";
    }
}

TEST_F(UpdateTest, AProgramThatIsNotTheListedMiniDownloaderIsRefused) {
    // prepare replaces the published program after the generator wrote the lists, so its bytes no
    // longer match what the lists name.
    e2e::SampleGame game(folder.path(), {}, {}, [](const QString& site) {
        QFile foreign(site + "/info/tavro2.exe_");
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly | QIODevice::Truncate));
        foreign.write("#!/bin/sh\necho something else\n");
    });
    e2e::Installer installer(folder.path(), game);
    const QByteArray old = "#!/bin/sh\necho old\n";
    {
        QFile mini(installer.InstallFolder() + "/tavro2.exe");
        ASSERT_TRUE(mini.open(QIODevice::WriteOnly));
        mini.write(old);
    }
    const std::vector<e2e::Event> events = installer.RunHarness();
    EXPECT_EQ(Count(events, "SigExecMiniLauncher"), 0);
    EXPECT_EQ(Count(events, "SigGameReady"), 0);
    EXPECT_EQ(Count(events, "SigError"), 1);
    // The refused program must not overwrite the installed one.
    EXPECT_EQ(Bytes(installer.InstallFolder() + "/tavro2.exe"), old)
        << "the player keeps the old one";
}

TEST_F(UpdateTest, AMiniDownloaderListedWithCrcZeroIsNeverFetchedOrStarted) {
    // A list with CRC 0 for the program vouches for no copy of it: no run
    // may fetch it unchecked, put it in place and have it started.
    e2e::SampleGame game(folder.path(), {}, {}, [](const QString& site) {
        // Opened ReadWrite to read the list and write it back; resize(0) then seek(0) truncates
        // first, so no old bytes remain when the new text differs in length, e.g. a four-digit CRC
        // replaced by eight zeros.
        QFile list(site + "/info/minilauncher.lst");
        ASSERT_TRUE(list.open(QIODevice::ReadWrite));
        QString text = QString::fromUtf8(list.readAll());
        const QRegularExpressionMatch listed =
            QRegularExpression(R"re(name="tavro2\.exe" crc="([0-9A-Fa-f]+)")re").match(text);
        // An ASSERT here returns from the lambda only, yet the failure is still recorded for the
        // test.
        ASSERT_TRUE(listed.hasMatch()) << text.toStdString();
        text.replace(listed.capturedStart(1), listed.capturedLength(1), "00000000");
        ASSERT_TRUE(list.resize(0));
        ASSERT_TRUE(list.seek(0));
        list.write(text.toUtf8());
    });
    // Read after prepare, which left the program itself untouched.
    const QByteArray published = Bytes(game.Site() + "/info/tavro2.exe_");
    struct Case {
        const char* name;
        QByteArray onDisk; // empty: no mini downloader
    };
    // A missing program, an old one, and one equal to the published bytes, so even a matching copy
    // is not accepted under CRC 0.
    const Case cases[] = {
        {"missing", {}}, {"old", "#!/bin/sh\necho old\n"}, {"the published one", published}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir installRoot;
        e2e::Installer installer(installRoot.path(), game);
        const QString mini = installer.InstallFolder() + "/tavro2.exe";
        const QString download = mini + "_";
        // With an empty onDisk no program is written, giving the missing case.
        if (!c.onDisk.isEmpty()) {
            QFile file(mini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.onDisk);
        }
        {
            // What an earlier run fetched unchecked.
            QFile file(download);
            // tavro2.exe_ beside the program holds the published bytes, as a fetched copy left
            // over.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(published);
        }
        // A second run must not start the mini downloader either: it would
        // start the launcher, which starts this run again.
        for (int run = 1; run <= 2; ++run) {
            // Traces the run number, as the second run must behave like the first.
            SCOPED_TRACE(run);
            const int programsBefore = Requests(game, "tavro2.exe_");
            // Baselines taken per run, since the publisher's log spans all cases and runs.
            const int serverListsBefore = Requests(game, "serverlist.xml");
            const std::vector<e2e::Event> events = installer.RunHarness();
            EXPECT_EQ(Count(events, "SigExecMiniLauncher"), 0);
            EXPECT_EQ(Count(events, "SigGameReady"), 0);
            // An ASSERT, so the checks on the error text below always see exactly one error.
            ASSERT_EQ(Count(events, "SigError"), 1) << Errors(events).toStdString();
            EXPECT_TRUE(Errors(events).startsWith("\"ReplaceMiniDownloader\" - error: "))
                << Errors(events).toStdString();
            EXPECT_TRUE(Errors(events).contains("CRC 0")) << Errors(events).toStdString();
            EXPECT_EQ(Requests(game, "tavro2.exe_"), programsBefore) << "nothing is fetched";
            EXPECT_EQ(Requests(game, "serverlist.xml"), serverListsBefore) << "the run ends there";
            // The program exists afterwards only where the case wrote one.
            EXPECT_EQ(QFileInfo::exists(mini), !c.onDisk.isEmpty());
            EXPECT_EQ(Bytes(mini), c.onDisk) << "nothing is replaced";
            // The leftover download must be removed; the second run then checks that none is
            // created again.
            EXPECT_FALSE(QFileInfo::exists(download)) << "no unchecked program is left";
            // Nor may a .new file beside the program be left.
            EXPECT_FALSE(QFileInfo::exists(mini + ".new"));
        }
    }
}

TEST_F(UpdateTest, AClientSpelledAsOnWindowsIsReadAndUpdatedStepByStep) {
    // The publisher's archives write the client as "Bin32/Tavro2Main.exe".
    QFile base(SAMPLE_GAME_DESCRIPTION);
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    QJsonObject description = QJsonDocument::fromJson(base.readAll()).object();
    description["client"] = "Bin32/Tavro2Main.exe";
    const QString descriptionPath = folder.path() + "/windows-spelling.json";
    {
        QFile file(descriptionPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(description).toJson());
    }

    // The changed description goes in as the fifth argument, with versions up to 1.0.0.2.
    e2e::SampleGame older(folder.path() + "/older", "1.0.0.2", {}, {}, descriptionPath);
    e2e::Installer installer(folder.path(), older);
    installer.PlaceMiniDownloader(older);
    std::vector<e2e::Event> events = installer.RunHarness();
    ASSERT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    ASSERT_EQ(installer.CompareWith(older), QString());
    // The client must be installed under that exact spelling.
    ASSERT_TRUE(QFileInfo::exists(installer.InstallFolder() + "/Bin32/Tavro2Main.exe"));

    // The client's version is read under its own spelling: only the later
    // steps are applied, and the game folder stays.
    e2e::SampleGame newer(folder.path() + "/newer", {}, {}, {}, descriptionPath);
    installer.UseGame(newer);
    events = installer.RunThenCheck(newer);
    EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    EXPECT_EQ(Requests(newer, ".ovt"), 2) << "only the steps after 1.0.0.2";
    EXPECT_EQ(Texts(events, "SigLog").filter(QRegularExpression("^deleting .*/game/?\"$")).size(),
              0);
    EXPECT_EQ(installer.CompareRunWith(newer), QString());
    EXPECT_EQ(installer.RepairsAfterRun(newer, events), QString());

    // Started once more, nothing is left to apply.
    events = installer.RunHarness();
    // No error on the third run either.
    EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    // One SigGameReady: a plain run with nothing to apply.
    EXPECT_EQ(Count(events, "SigGameReady"), 1);
    // Still two torrent requests, so the third run fetched none.
    EXPECT_EQ(Requests(newer, ".ovt"), 2);
    EXPECT_EQ(installer.CompareWith(newer), QString());
}

} // namespace
