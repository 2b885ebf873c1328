// OVRapsend end to end: started from its "ovtools" folder with the argument
// string the worker builds, against the local report service.
#include "ClosedPort.h"
#include "LocalReportService.h"
#include "SaveRptLogRequest.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// The marker line has two blanks, so the report should carry 0041A2B3. The < and & check that
// markup characters arrive intact inside the SOAP text.
const char kErrorLog[] = "[2024/01/02 03:04:05] ovlauncher started\n"
                         "[2024/01/02 03:04:06] [Error] \"RunPatch\" failed. <a&b>\n"
                         "Fault address:  0041A2B3 01:0003F2B3 tavro2main.exe\n";

// This log has no marker, so its address should be UNKNOWN. The CR LF line and the Korean text
// check that the contents arrive byte for byte.
const char kFirstRunLog[] = "[2024/01/02 03:04:05] ==========================\n"
                            "[2024/01/02 03:04:05] 첫 실행 보고\r\n"
                            "[2024/01/02 03:04:05] ==========================\n";

// The one argument the worker passes, formatted the way the worker does.
QString WorkerArgument(const QString& dir, const char* version, const QString& comment,
                       const char* upload = "./ovlauncher.log") {
    // snprintf cuts longer arguments to 1022 bytes plus the terminator.
    char buffer[1023];
    std::snprintf(buffer, sizeof buffer,
                  "-dir=\"%s\" -ver=\"%s.ovlauncher\" -nat=\"%s\" -userID=\"%s\" -charID=\"%s\" "
                  "-comment=\"%s\" -upload=\"%s\"",
                  dir.toUtf8().constData(), version, "KOR", "", "", comment.toUtf8().constData(),
                  upload);
    return QString::fromUtf8(buffer);
}

// finished is true only when the program ended by itself within the wait and exited normally;
// errors holds its standard error output.
struct ProgramRun {
    bool finished = false;
    int exitCode = 0;
    QString errors;
};

// A game folder whose "ovtools" holds a copy of the report sender.
class ReportSenderProgramTest : public testing::Test {
protected:
    void SetUp() override {
#ifndef TAVRO_TEST_BUILD
        GTEST_SKIP() << "only a test build sends its reports to a local service";
#endif
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir(root_.path()).mkpath("tavro-2/ovtools"));
        // The elsewhere folder gives a directory that is not the install folder, for the cases
        // whose dir must be refused.
        ASSERT_TRUE(QDir(root_.path()).mkpath("elsewhere"));
        ASSERT_TRUE(QFile::copy(RAPSEND_PROGRAM, Path("tavro-2/ovtools/OVRapsend.exe")));
    }

    QString Path(const QString& relative) const {
        return root_.filePath(relative);
    }
    QString game() const {
        return Path("tavro-2");
    }

    void Write(const QString& relative, const QByteArray& bytes) {
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    ProgramRun Start(const QStringList& arguments, const std::string& serviceBase,
                     int timeoutSeconds = 5, bool withoutDisplay = false) {
        // The runner's own environment is kept and then set to Qt's offscreen platform.
        // withoutDisplay removes that and every display variable, to show the program runs with no
        // display at all.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (withoutDisplay) {
            environment.remove("QT_QPA_PLATFORM");
            environment.remove("DISPLAY");
            environment.remove("WAYLAND_DISPLAY");
        }
        // The service's base address and the timeout in seconds reach the program only through
        // these variables.
        environment.insert("TAVRO_REPORT_SERVICE_URL", QString::fromStdString(serviceBase));
        environment.insert("TAVRO_REPORT_TIMEOUT", QString::number(timeoutSeconds));

        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(game());
        process.start(Path("tavro-2/ovtools/OVRapsend.exe"), arguments);
        ProgramRun run;
        // Waits at most a minute. A program that hangs is killed and shows up as finished being
        // false, so the test fails instead of stalling.
        run.finished = process.waitForFinished(60000);
        if (!run.finished) {
            process.kill();
            process.waitForFinished();
        }
        run.finished = run.finished && process.exitStatus() == QProcess::NormalExit;
        run.exitCode = process.exitCode();
        run.errors = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    QTemporaryDir root_{QDir::tempPath() + "/rapsend_program_XXXXXX"};
};

struct DeliveryCase {
    const char* name;
    const char* log;
    const char* comment; // UTF-8
    const char* address;
    bool withoutDisplay;
};

TEST_F(ReportSenderProgramTest, DeliversTheLogAndExitsWithZero) {
    const DeliveryCase cases[] = {
        {"ErrorReport", kErrorLog, "[LAUNCHER]", "0041A2B3", false},
        {"FirstRunReport", kFirstRunLog, "[FIRSTRUN]", "UNKNOWN", false},
        {"KoreanComment", kErrorLog, "[LAUNCHER] 오류 보고", "0041A2B3", false},
        {"NoDisplayAtAll", kErrorLog, "[LAUNCHER]", "0041A2B3", true},
    };
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the log and starts a fresh service, so the requests of one case never
        // count toward the next.
        Write("tavro-2/ovlauncher.log", c.log);
        LocalReportService service;
        const ProgramRun run =
            Start({WorkerArgument(game(), "1.0.0.84", QString::fromUtf8(c.comment))},
                  service.baseAddress(), 5, c.withoutDisplay);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();

        const std::vector<std::string> requests = service.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto values = DecodeSaveRptLog(requests[0]);
        ASSERT_TRUE(values.has_value()) << requests[0];
        EXPECT_EQ(values->version, "1.0.0.84.ovlauncher");
        EXPECT_EQ(values->nationCD, "KOR");
        EXPECT_EQ(values->address, c.address);
        EXPECT_EQ(values->userID, "");
        EXPECT_EQ(values->characterID, "");
        EXPECT_EQ(values->contents, c.log);
        EXPECT_EQ(values->comment, c.comment);
        // The IP is whichever local address the program picked, and may be empty on a computer
        // without a qualifying adapter, so it is checked only when present.
        if (!values->ip.empty()) {
            EXPECT_EQ(QHostAddress(QString::fromStdString(values->ip)).protocol(),
                      QHostAddress::IPv4Protocol)
                << values->ip;
        }
    }
}

// Down points the program at a port nothing listens on. Silent, Fault and NotFound make the local
// service reply in that manner, and Answering replies normally.
enum class Service { Down, Silent, Fault, NotFound, Answering };

struct FailureCase {
    const char* name;
    Service service;
    const char* dir; // relative to the temporary root
    const char* upload;
    bool reachesService;
};

TEST_F(ReportSenderProgramTest, FailsWithoutHangingAndUploadsNothingElse) {
    Write("tavro-2/ovlauncher.log", kErrorLog);
    Write("tavro-2/ovtools/copy.log", kErrorLog);
    Write("elsewhere/ovlauncher.log", "private");
    Write("outside.log", "private");
    const FailureCase cases[] = {
        {"ServiceDown", Service::Down, "tavro-2", "./ovlauncher.log", false},
        {"ServiceSilent", Service::Silent, "tavro-2", "./ovlauncher.log", true},
        {"ServiceFault", Service::Fault, "tavro-2", "./ovlauncher.log", true},
        {"ServiceNotFound", Service::NotFound, "tavro-2", "./ovlauncher.log", true},
        {"LogMissing", Service::Answering, "tavro-2", "./missing.log", false},
        {"DirIsNotTheInstallFolder", Service::Answering, "elsewhere", "./ovlauncher.log", false},
        {"DirIsTheProgramFolder", Service::Answering, "tavro-2/ovtools", "./copy.log", false},
        {"UploadClimbsOut", Service::Answering, "tavro-2", "../outside.log", false},
        {"UploadInSubfolder", Service::Answering, "tavro-2", "ovtools/copy.log", false},
        {"UploadAbsolute", Service::Answering, "tavro-2", "/etc/hostname", false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The closed port stays bound for the whole case, so a program pointed at it meets a
        // refused connection and never some other server.
        const ClosedPort closedPort;
        std::optional<LocalReportService> service;
        if (c.service == Service::Silent)
            service.emplace(QStringList{"--reply", "silent"});
        else if (c.service == Service::Fault)
            service.emplace(QStringList{"--reply", "fault"});
        else if (c.service == Service::NotFound)
            service.emplace(QStringList{"--reply", "notfound"});
        else if (c.service == Service::Answering)
            service.emplace();
        const std::string base = service ? service->baseAddress() : closedPort.baseAddress();

        const ProgramRun run =
            Start({WorkerArgument(Path(c.dir), "1.0.0.84", "[LAUNCHER]", c.upload)}, base,
                  c.service == Service::Silent ? 1 : 5);
        ASSERT_TRUE(run.finished);
        // Only the low eight bits of an exit status reach the parent, so -1 reads back as 255.
        EXPECT_EQ(run.exitCode, 255) << run.errors.toStdString(); // -1
        EXPECT_TRUE(run.errors.contains("SendRPT Failed.")) << run.errors.toStdString();
        if (service) {
            // Each directory or upload that must be refused sends nothing, so neither the private
            // files nor /etc/hostname are uploaded. Each failing-service case reaches the service
            // exactly once.
            EXPECT_EQ(service->Requests().size(), c.reachesService ? 1u : 0u);
        }
    }
}

// Without the argument string the program fails with 255 and sends nothing, even though a valid
// log exists.
TEST_F(ReportSenderProgramTest, NoArgumentsFails) {
    Write("tavro-2/ovlauncher.log", kErrorLog);
    LocalReportService service;
    const ProgramRun run = Start({}, service.baseAddress());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(ReportSenderProgramTest, OversizedLogIsRefused) {
    QFile log(Path("tavro-2/ovlauncher.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // resize makes a 17 MiB file without writing its bytes. The program must refuse it before
    // sending, with exit code 255 and no request.
    ASSERT_TRUE(log.resize(17 * 1024 * 1024)); // sparse
    log.close();
    LocalReportService service;
    const ProgramRun run =
        Start({WorkerArgument(game(), "1.0.0.84", "[LAUNCHER]")}, service.baseAddress());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(service.Requests().empty());
}

} // namespace
