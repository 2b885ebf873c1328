// Downloads by host name run while the launcher's web engine starts, and
// from the moment the launcher has a second thread nothing changes its
// environment. A host name goes through the system's resolver, which reads
// the environment (LOCALDOMAIN, RES_OPTIONS, ...) on libcurl's resolver thread
// at each look-up; the web engine starts on the window's thread once the
// window is on screen, while the worker's first download runs.
//
// The real "ovlauncher.exe" runs offscreen in a mount namespace of its own
// whose hosts file names the publisher, with a recorder of environment changes
// preloaded (EnvironmentChangeRecorder.cpp).
#include "tests/launcherapp/LauncherProcess.h"

#include <unistd.h>

namespace {

using launcher_test::kToken;
using launcher_test::LauncherProcess;
using launcher_test::WriteFile;

constexpr char kHostName[] = "publisher.tavro.test";

// One call that the recorder wrote down.
struct EnvironmentCall {
    QString program;
    QString call;
    QString variable;
    int threads = 0;
    bool changed = false;
    QString from;

    std::string Text() const {
        return QStringLiteral("%1 by %2 (%3 threads, from %4)")
            .arg(call + QLatin1Char(' ') + variable, program)
            .arg(threads)
            .arg(from)
            .toStdString();
    }
};

QList<EnvironmentCall> RecordedCalls(const QString& path) {
    QList<EnvironmentCall> calls;
    for (const QByteArray& line : launcher_test::ReadAll(path).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 6)
            continue;
        EnvironmentCall call;
        call.program = QString::fromUtf8(fields[0]);
        call.call = QString::fromUtf8(fields[1]);
        call.variable = QString::fromUtf8(fields[2]);
        call.threads = fields[3].mid(int(sizeof "threads=") - 1).toInt();
        call.changed = fields[4] == "changed=1";
        call.from = QString::fromUtf8(fields[5].mid(int(sizeof "from=") - 1));
        calls << call;
    }
    return calls;
}

TEST(LauncherEnvironment, NothingChangesItOnceThreadsRunWhileDownloadsGoByHostName) {
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace for a hosts file of the test's own here";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString hosts = folder.filePath("hosts");
    const QString record = folder.filePath("environment.txt");
    WriteFile(hosts, QByteArray("127.0.0.1 localhost\n127.0.0.1 ") + kHostName + "\n");

    // The first list is never answered: its download is under way while the
    // web engine starts.
    WriteFile(folder.filePath("site/info/minilauncher.lst"), launcher_test::LauncherFileList(0));
    const testing_support::PublisherProcess publisher(
        folder.filePath("site").toStdString(), {"/info/minilauncher.lst delay-headers=forever"});

    LauncherProcess launcher(folder.path());
    QProcessEnvironment& environment = launcher.Environment();
    environment.insert("TAVRO_INFO_SERVER_URL",
                       QStringLiteral("http://%1:%2/info/").arg(kHostName).arg(publisher.Port()));
    environment.insert("no_proxy", QStringLiteral("127.0.0.1,%1").arg(kHostName));
    environment.insert("NO_PROXY", QStringLiteral("127.0.0.1,%1").arg(kHostName));
    environment.insert("LD_PRELOAD", ENVIRONMENT_RECORDER);
    environment.insert("TAVRO_ENV_CHANGE_RECORD", record);
    // The recorder comes before AddressSanitizer's library, where there is one.
    const QString sanitizer = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS",
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0");

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("unshare"),
                  {"-m", "--propagation", "private", "sh", "-c",
                   "mount --bind \"$1\" /etc/hosts && exec \"$2\" \"$3\"", "sh", hosts,
                   launcher.Game("ovlauncher.exe"), kToken});
    ASSERT_TRUE(process.waitForStarted());

    const auto engineStarted = [&] {
        for (const EnvironmentCall& call : RecordedCalls(record)) {
            if (call.program == "ovlauncher.exe" && call.variable == "force_s3tc_enable")
                return true;
        }
        return false;
    };
    const auto listAsked = [&] {
        return !publisher.LogLines().empty() &&
               publisher.LogLines().front().starts_with("GET /info/minilauncher.lst ");
    };
    QDeadlineTimer deadline(60000);
    while (!(engineStarted() && listAsked()) && !deadline.hasExpired() &&
           process.state() == QProcess::Running)
        QThread::msleep(20);
    const bool started = engineStarted();
    const bool asked = listAsked();
    process.kill();
    process.waitForFinished();

    EXPECT_TRUE(asked) << "the launcher did not ask " << kHostName << " for its first list";
    ASSERT_TRUE(started) << "the launcher's web engine did not start";
    for (const EnvironmentCall& call : RecordedCalls(record)) {
        if (call.program == "ovlauncher.exe" && call.threads > 1 && call.changed)
            ADD_FAILURE() << "changed the environment while threads ran: " << call.Text();
    }
}

} // namespace
