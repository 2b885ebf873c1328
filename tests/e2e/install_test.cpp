// Installing and updating the sample game from the local publisher, end to end.
#include "E2eSupport.h"

#include <QFileInfo>

namespace {

using e2e::Count;
using e2e::Texts;

QString Errors(const std::vector<e2e::Event>& events) {
    return Texts(events, "SigError").join('\n');
}

class InstallTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
};

TEST_F(InstallTest, AFullInstallationFromNothingGivesTheNewestGame) {
    e2e::SampleGame game(folder.path());
    e2e::Installer installer(folder.path(), game);

    // A fresh folder has no mini downloader: it is put in place, and the run
    // ends there for the window to start it.
    std::vector<e2e::Event> events = installer.RunHarness();
    EXPECT_EQ(Count(events, "SigExecMiniLauncher"), 1);
    EXPECT_EQ(Count(events, "SigGameReady"), 0);
    EXPECT_TRUE(QFileInfo(installer.InstallFolder() + "/tavro2.exe").isExecutable());

    // Started again, the run installs every version, and the file check that
    // follows finds nothing to repair.
    events = installer.RunThenCheck(game);
    EXPECT_EQ(Count(events, "SigError"), 0) << Errors(events).toStdString();
    EXPECT_EQ(Count(events, "SigExecMiniLauncher"), 0);
    EXPECT_EQ(Count(events, "SigGameReady"), 2) << "once for the run, once for the check";
    EXPECT_FALSE(QFileInfo::exists(installer.InstallFolder() + "/resume.dat"));
    EXPECT_EQ(installer.CompareRunWith(game), QString());
    EXPECT_EQ(installer.RepairsAfterRun(game, events), QString());
    EXPECT_EQ(installer.CompareWith(game), QString());

    int gameFolderDeletions = 0;
    for (const QString& line : Texts(events, "SigLog"))
        gameFolderDeletions +=
            line.startsWith("deleting") && (line.endsWith("/game\"") || line.endsWith("/game/\""));
    EXPECT_EQ(gameFolderDeletions, 1)
        << Texts(events, "SigLog").filter("deleting").join('\n').toStdString();
}

} // namespace
