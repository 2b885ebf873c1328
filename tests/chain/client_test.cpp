// The sample game's client as the generator publishes it: one copy per
// version, each carrying its own version, and what the client reports when
// it is started.

#include "platform/FileVersion.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// exitCode stays -1 when the program timed out or did not exit normally.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};

// Waits up to sixty seconds; on a timeout the program is killed and the run comes back with exit
// code -1 and no output.
ProgramRun
RunProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    // Standard error is added only on failure, so a successful run's output is its standard output
    // alone, which lets a test check how that output begins.
    if (run.exitCode != 0)
        run.output += QString::fromUtf8(process.readAllStandardError());
    return run;
}

ProgramRun Generate(const QString& out, const QString& clientProgram) {
    return RunProgram(QStringLiteral("python3"),
                      {QStringLiteral(SAMPLE_GAME_SCRIPT), QStringLiteral("--out"), out,
                       QStringLiteral("--base-url"), QStringLiteral("http://127.0.0.1:1/"),
                       QStringLiteral("--client-program"), clientProgram});
}

// The client that the archive of one version carries, written out as a
// program (Python's zipfile also checks the entry's CRC-32).
QString ClientOfArchive(const QString& archive, const QString& folder) {
    // Each caller passes its own temporary folder, so the fixed file name never collides.
    const QString path = folder + QStringLiteral("/tavro2main.exe");
    const ProgramRun extracted = RunProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import os, sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[2], 'wb') as f:\n"
                        "    f.write(z.read('Bin32/tavro2main.exe'))\n"
                        "os.chmod(sys.argv[2], 0o755)\n"),
         archive, path});
    // An empty path means the extraction failed; the tests check for it before reading the file.
    return extracted.exitCode == 0 ? path : QString();
}

class SampleClient : public ::testing::Test {
protected:
    // The site is generated once and shared by every test of this suite.
    static void SetUpTestSuite() {
        site_ = std::make_unique<QTemporaryDir>();
        const ProgramRun made = Generate(site_->path() + QStringLiteral("/site"),
                                         QStringLiteral(SAMPLE_CLIENT_PROGRAM));
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    }
    static void TearDownTestSuite() { site_.reset(); }
    static QString Site() { return site_->path() + QStringLiteral("/site"); }

    static std::unique_ptr<QTemporaryDir> site_;
};

// The static member needs this one definition outside the class.
std::unique_ptr<QTemporaryDir> SampleClient::site_;

TEST_F(SampleClient, EveryVersionCarriesItsOwnVersion) {
    struct Case {
        const char* archive;
        const char* version;
    };
    for (const Case& c : {Case{"v1.0.0.0.pak", "1.0.0.0"}, Case{"v1.0.0.1.pak", "1.0.0.1"},
                          Case{"v1.0.0.3.pak", "1.0.0.3"}, Case{"v1.0.0.4.pak", "1.0.0.4"}}) {
        SCOPED_TRACE(c.archive);
        QTemporaryDir folder;
        const QString client = ClientOfArchive(
            Site() + QStringLiteral("/version/") + QLatin1String(c.archive), folder.path());
        ASSERT_FALSE(client.isEmpty());
        const auto version = platform::ReadFileVersion(client);
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->toText(), QLatin1String(c.version));
    }
    const auto expected =
        platform::ReadFileVersion(Site() + QStringLiteral("/expected/Bin32/tavro2main.exe"));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(expected->toText(), QStringLiteral("1.0.0.4"));
}

TEST_F(SampleClient, ShowsAndRecordsItsVersionAndArguments) {
    QTemporaryDir folder;
    const QString client =
        ClientOfArchive(Site() + QStringLiteral("/version/v1.0.0.1.pak"), folder.path());
    ASSERT_FALSE(client.isEmpty());
    const QString record = folder.path() + QStringLiteral("/record.json");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the client start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TAVRO_SAMPLE_CLIENT_RECORD"), record);
    environment.insert(QStringLiteral("TAVRO_SAMPLE_CLIENT_QUIT_MS"), QStringLiteral("0"));
    // Qt's own options reach the client as arguments like any other.
    const QStringList arguments{QStringLiteral("Tv2Run"), QStringLiteral("-id"),
                                QStringLiteral("플레이어 one"), QStringLiteral("-style"),
                                QStringLiteral("ovts")};
    const ProgramRun run = RunProgram(client, arguments, environment);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(object.value(QStringLiteral("version")).toString(), QStringLiteral("1.0.0.1"));
    QStringList recorded;
    for (const QJsonValue& value : object.value(QStringLiteral("arguments")).toArray())
        recorded << value.toString();
    // The list must match exactly, including the Qt option and the non-ASCII argument, with
    // nothing removed.
    EXPECT_EQ(recorded, arguments);
    // Since the exit code is 0, the output is standard output alone, and it must open with the
    // version line.
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("version 1.0.0.1\n")))
        << run.output.toStdString();
    // Index 2 is the third argument, after "Tv2Run" and "-id", so this checks that the non-ASCII
    // text survives the round trip.
    EXPECT_TRUE(run.output.contains(QStringLiteral("argument[2] 플레이어 one\n")))
        << run.output.toStdString();
}

// A program that carries no version and a path that does not exist must both end the generator
// with code 2. Both cases use the same output folder, and it is checked after each one.
TEST(SampleClientGenerator, RefusesAProgramWithoutVersionNote) {
    QTemporaryDir folder;
    const QString out = folder.path() + QStringLiteral("/site");
    for (const QString& program : {QStringLiteral("/bin/true"), folder.path() + "/missing"}) {
        SCOPED_TRACE(program.toStdString());
        const ProgramRun made = Generate(out, program);
        EXPECT_EQ(made.exitCode, 2) << made.output.toStdString();
        EXPECT_FALSE(QDir(out).exists()) << "nothing is written for a refused client";
    }
}

} // namespace
