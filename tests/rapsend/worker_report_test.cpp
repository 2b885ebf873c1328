// The worker's error line starts the real report sender from the install
// folder's "ovtools", which sends the worker log to the local report service.
#include "LocalReportService.h"
#include "SaveRptLogRequest.h"

#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Sets an environment variable for the lifetime of the object. On destruction it puts back the
// earlier value, or unsets the variable when it had none. had_ is needed because qgetenv alone
// cannot tell an unset variable from one set to an empty value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals passed
    // here do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(WorkerReportTest, AnErrorLineSendsTheWorkerLogThroughTheRealReportSender) {
#ifndef TAVRO_TEST_BUILD
    GTEST_SKIP() << "only a test build sends its reports to a local service";
#endif
    // Builds a throwaway install folder "tavro-2" and copies the report sender under the name and
    // subfolder that the worker's error path starts it from.
    QTemporaryDir root(QDir::tempPath() + "/worker_report_XXXXXX");
    ASSERT_TRUE(root.isValid());
    const QString game = root.filePath("tavro-2");
    ASSERT_TRUE(QDir().mkpath(game + "/ovtools"));
    ASSERT_TRUE(QFile::copy(RAPSEND_PROGRAM, game + "/ovtools/OVRapsend.exe"));

    LocalReportService service;
    const ScopedEnvironment url("TAVRO_REPORT_SERVICE_URL",
                                QByteArray::fromStdString(service.baseAddress()));
    const ScopedEnvironment timeout("TAVRO_REPORT_TIMEOUT", "10");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(game)); // the programs run in their install folder
    {
        ReplyWait wait;
        LauncherThread worker(&wait);
        worker.LogF("RunPatch: the version archive could not be mounted");
        worker.ErrorF("\"RunFileCheck\" failed.");

        // Polls every 20 ms for up to 60 seconds and stops at the first recorded request. The
        // count of exactly one is checked after the worker is gone.
        QDeadlineTimer deadline(60000);
        while (service.Requests().empty() && !deadline.hasExpired())
            QThread::msleep(20);
    }
    QDir::setCurrent(previous);

    const std::vector<std::string> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u) << "the report sender did not reach the service";
    const auto values = DecodeSaveRptLog(requests[0]);
    ASSERT_TRUE(values.has_value()) << requests[0];
    // The sent contents must equal ovlauncher.log in the install folder byte for byte. The error
    // line must appear there with an "[Error] " prefix.
    QFile log(game + "/ovlauncher.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string logged = log.readAll().toStdString();
    EXPECT_EQ(values->contents, logged);
    EXPECT_NE(logged.find("RunPatch: the version archive could not be mounted"), std::string::npos);
    EXPECT_NE(logged.find("[Error] \"RunFileCheck\" failed."), std::string::npos);
    EXPECT_EQ(values->comment, "[LAUNCHER]");
    EXPECT_EQ(values->nationCD, "KOR");
    EXPECT_EQ(values->version, ".ovlauncher"); // no ovlauncher.exe with a version here
    EXPECT_EQ(values->address, "UNKNOWN");
}

} // namespace
