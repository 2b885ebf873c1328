// Failures and stops of a patch run against the local publisher.
#include "E2eSupport.h"

#include <QFileInfo>

namespace {

using e2e::Count;
using e2e::Texts;

// Joins the texts Texts gives for the SigError events, one per line, so a failed expectation
// prints every error at once; an empty result means none was signalled.
QString Errors(const std::vector<e2e::Event>& events) {
    return Texts(events, "SigError").join('\n');
}

// A report sender that records its arguments beside itself.
void PlaceRecordingRapsend(const QString& install) {
    // The ovtools folder must exist before the script can be opened for writing, as QFile does not
    // create folders.
    QDir().mkpath(install + "/ovtools");
    QFile script(install + "/ovtools/OVRapsend.exe");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // printf '%s\n' "$@" writes each argument on its own line, and >> appends, so several starts
    // add to the same started.txt instead of overwriting it.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/started.txt\"\n");
    script.close();
    // Only owner read, write and execute are set; without the execute bit the script could not be
    // started as a program.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Runs an inline Python script with the given arguments and returns an empty string on exit code
// 0, otherwise the merged output, so callers compare with QString() and see the output when it
// fails; a run killed at the timeout gives exit code -1 and so returns its output.
QString RunPython(const QString& script, const QStringList& arguments) {
    const e2e::ProcessResult result = e2e::Run("python3", QStringList{"-c", script} + arguments);
    return result.exitCode == 0 ? QString() : result.output;
}

// Each test gets its own temporary folder, removed with the fixture.
class FailureTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
};

TEST_F(FailureTest, AMissingServerListIsOneReportedErrorAndNoGame) {
    // The fault asks the publisher to answer the server list with status 404, which the single
    // error must then mention.
    e2e::SampleGame game(folder.path(), {}, {"/info/serverlist.xml status=404"});
    e2e::Installer installer(folder.path(), game);
    installer.PlaceMiniDownloader(game);
    // The recording sender lets the test see that the error report was started and with which
    // arguments.
    PlaceRecordingRapsend(installer.InstallFolder());
    const std::vector<e2e::Event> events = installer.RunHarness();
    EXPECT_EQ(Count(events, "SigError"), 1);
    EXPECT_TRUE(Errors(events).contains("404")) << Errors(events).toStdString();
    EXPECT_EQ(Count(events, "SigGameReady"), 0);
    const QString started = installer.InstallFolder() + "/ovtools/started.txt";
    // The record is waited for rather than read at once, since the sender runs as a separate
    // process.
    ASSERT_TRUE(e2e::WaitFor([&] { return QFileInfo::exists(started); }));
    QFile record(started);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // The arguments must include the [LAUNCHER] comment, quotes included.
    EXPECT_TRUE(record.readAll().contains("-comment=\"[LAUNCHER]\""));
}

TEST_F(FailureTest, ABrokenVersionArchiveFallsBackToTheFileCheck) {
    // The second incremental archive lacks a file its update list names.
    e2e::SampleGame game(folder.path(), {}, {}, [](const QString& site) {
        // prepare runs after generation and before seeding, so both HTTP and the seeder serve the
        // changed archive; the script rewrites it without the first regular entry other than
        // update.xml, and if there is none, next raises and RunPython returns the error text.
        EXPECT_EQ(RunPython("import sys, zipfile\n"
                            "path = sys.argv[1]\n"
                            "src = zipfile.ZipFile(path)\n"
                            "items = [(i, src.read(i)) for i in src.infolist()]\n"
                            "src.close()\n"
                            "victim = next(i.filename for i, _ in items\n"
                            "              if i.filename != 'update.xml' and not i.is_dir())\n"
                            "with zipfile.ZipFile(path, 'w') as out:\n"
                            "    for info, data in items:\n"
                            "        if info.filename != victim:\n"
                            "            out.writestr(info, data)\n",
                            {site + "/version/v1.0.0.2.pak"}),
                  QString());
    });
    e2e::Installer installer(folder.path(), game);
    installer.PlaceMiniDownloader(game);
    // --then-check makes the harness run the file check once the patch run ends.
    const std::vector<e2e::Event> events = installer.RunHarness({"--then-check"});
    EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    // The fall-back check, the end of the run, then the check that follows.
    EXPECT_EQ(Count(events, "SigGameReady"), 3);
    EXPECT_EQ(Texts(events, "SigLog").filter("[RunPatch]").size(), 3)
        << "1.0.0.0, 1.0.0.1 and the broken 1.0.0.2; no later step";
    EXPECT_TRUE(QFileInfo::exists(installer.InstallFolder() + "/resume.dat"))
        << "the broken step is tried again next time";
}

TEST_F(FailureTest, ADamagedInstalledPakIsRepairedByTheFileCheck) {
    e2e::SampleGame game(folder.path());
    e2e::Installer installer(folder.path(), game);
    installer.PlaceMiniDownloader(game);
    // The first install must already match before damaging it, so any later difference comes from
    // the damage alone.
    ASSERT_EQ(Count(installer.RunHarness(), "SigGameReady"), 1);
    ASSERT_EQ(installer.CompareWith(game), QString());

    // One packed file of an installed pak gets other bytes.
    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "path = sys.argv[1]\n"
                        "src = zipfile.ZipFile(path)\n"
                        "items = [(i, src.read(i)) for i in src.infolist()]\n"
                        "src.close()\n"
                        "with zipfile.ZipFile(path, 'w') as out:\n"
                        "    for n, (info, data) in enumerate(items):\n"
                        "        out.writestr(info, b'damaged' + data if n == 0 else data)\n",
                        {installer.InstallFolder() + "/game/Objects.pak"}),
              QString());
    // The comparison must see the damage, where the first packed file got the bytes damaged in
    // front of its data; otherwise a clean result after the check would prove no repair.
    ASSERT_NE(installer.CompareWith(game), QString());

    const std::vector<e2e::Event> events = installer.RunHarness({"--then-check"});
    EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    // Two SigGameReady: one for the run, one for the check that repaired the pak.
    EXPECT_EQ(Count(events, "SigGameReady"), 2);
    EXPECT_EQ(installer.CompareWith(game), QString());
}

TEST_F(FailureTest, AnAbortInAnyPhaseEndsQuietly) {
    // phase names the case for the trace, abortAfter is passed as --abort-after in the harness
    // form SIG[:N], and gameReady is the SigGameReady count expected.
    struct Case {
        const char* phase;
        const char* abortAfter;
        // Only the file check case expects 1: there the patch run has already reached its end
        // before the abort.
        int gameReady;
    };
    const Case cases[] = {
        {"lists", "SigLog~[parseserverlist]", 0},
        {"torrent batch", "SigMessageLabel= 다운로드 시작", 0},
        {"version steps", "SigLog~[RunPatch]:2", 0},
        {"file check", "SigLog~filechk.xml", 1},
    };
    // One published game serves every case; each case installs into a fresh root so none starts
    // from another's state.
    e2e::SampleGame game(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // Declared in the loop, the folder is removed at the end of each case.
        QTemporaryDir installRoot;
        e2e::Installer installer(installRoot.path(), game);
        installer.PlaceMiniDownloader(game);
        const std::vector<e2e::Event> events = installer.RunHarness(
            {"--then-check", "--abort-after", QString::fromUtf8(c.abortAfter)});
        // Exactly one Abort event shows the abort point was hit; without it the other checks would
        // also pass for a run that simply finished.
        EXPECT_EQ(Count(events, "Abort"), 1) << "the abort point was reached";
        EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
        EXPECT_EQ(Count(events, "SigGameReady"), c.gameReady);
        // Guards back(), which must not be called on an empty vector.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, "Finished");
        EXPECT_EQ(events.back().arguments.value(0), "mutex-free");
    }
}

} // namespace
