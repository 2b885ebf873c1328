// The whole chain on a laid-out player's game folder (see chain_scenario.py
// for its four steps): install through tavro2.exe and the launcher, start the
// client, incremental update, repair by the check button, and the error
// report through the report sender.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Under CTest's limit for this test (tests/chain/CMakeLists.txt), with time
// left to end the scenario's programs.
constexpr int kChainLimitMs = 300000;

TEST(Chain, InstallUpdateRepairAndReportOnALaidOutGameFolder) {
    if (CHAIN_SANITIZED)
        GTEST_SKIP() << "the chain runs the player's build, without sanitizers (scripts/test)";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"))
        << "the chain needs an X display: run it under xvfb-run (label \"display\")";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QProcess scenario;
    scenario.setProcessChannelMode(QProcess::MergedChannels);
    scenario.start(QStringLiteral("python3"),
                   {QStringLiteral(CHAIN_SCENARIO), QStringLiteral(CHAIN_BUILD_DIR), work.path()});
    ASSERT_TRUE(scenario.waitForStarted());
    const bool ended = scenario.waitForFinished(kChainLimitMs);
    if (!ended) {
        // SIGTERM first: the scenario ends the programs it started.
        scenario.terminate();
        if (!scenario.waitForFinished(8000))
            scenario.kill();
        scenario.waitForFinished();
    }
    const QString output = QString::fromUtf8(scenario.readAll());
    ASSERT_TRUE(ended) << "the chain did not end in time\n" << output.toStdString();
    EXPECT_EQ(scenario.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(scenario.exitCode(), 0) << output.toStdString();
}

} // namespace
