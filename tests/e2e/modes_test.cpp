// The installation mode and the first-run report of a patch run.
#include "E2eSupport.h"

#include <QSettings>

namespace {

using e2e::Count;
using e2e::Texts;

class ModesTest : public ::testing::Test {
protected:
    // Read and written with QSettings in IniFormat, this file holds the values the run keeps,
    // inside the temporary folder.
    QString RegistryFile() const { return folder.path() + "/config/Morvale/TAVRO2.ini"; }
    QTemporaryDir folder;
};

TEST_F(ModesTest, InstallingRecordsTheFolderAndReportsTheFirstRunOnce) {
    e2e::SampleGame game(folder.path());
    e2e::Installer installer(folder.path(), game);
    installer.PlaceMiniDownloader(game);
    {
        // The block scope destroys this QSettings before the run, so counting_firstrun=1 is
        // written to the file before the harness reads it.
        QSettings registry(RegistryFile(), QSettings::IniFormat);
        registry.setValue("counting_firstrun", 1);
    }
    QDir().mkpath(installer.InstallFolder() + "/ovtools");
    // The same recording sender as in the failure tests: each start appends its arguments to
    // ovtools/started.txt.
    QFile script(installer.InstallFolder() + "/ovtools/OVRapsend.exe");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/started.txt\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // --mode install selects the installation mode instead of the default patch mode.
    std::vector<e2e::Event> events = installer.RunHarness({"--mode", "install"});
    EXPECT_EQ(Count(events, "SigError"), 0) << Texts(events, "SigError").join('\n').toStdString();
    EXPECT_EQ(Count(events, "SigGameReady"), 1) << "the installation signals once, at its end";
    EXPECT_EQ(installer.CompareWith(game), QString());

    QSettings registry(RegistryFile(), QSettings::IniFormat);
    EXPECT_EQ(registry.value("KorInstallPath").toString(), installer.InstallFolder());
    // The run removes the key, which is what keeps the first-run report to one run.
    EXPECT_FALSE(registry.contains("counting_firstrun"));
    const QStringList logged = Texts(events, "SigLog");
    const QString dashes(74, '-');
    const qsizetype banner = logged.indexOf("COUNTING_FIRSTRUN");
    // indexOf gives -1 when the line is missing; requiring more than 0 also ensures there is a
    // line before the banner to compare.
    ASSERT_GT(banner, 0);
    EXPECT_EQ(logged.value(banner - 1), dashes);
    EXPECT_EQ(logged.value(banner + 1), dashes);
    const QString started = installer.InstallFolder() + "/ovtools/started.txt";
    ASSERT_TRUE(e2e::WaitFor([&] { return QFileInfo::exists(started); }));
    QFile record(started);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // count, not contains, so a report sent twice fails.
    EXPECT_EQ(record.readAll().count("-comment=\"[FIRSTRUN]\""), 1);

    // The next run reports nothing.
    events = installer.RunHarness();
    EXPECT_FALSE(Texts(events, "SigLog").contains("COUNTING_FIRSTRUN"));
}

} // namespace
