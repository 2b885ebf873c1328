/*
 * The constructor blocks until the service prints its port, so port(), baseAddress() and
 * endpoint() only make sense after a construction that left a positive port. The service writes
 * each request it receives as a numbered file into the temporary folder passed as --record, and
 * Requests() reads those files back. The destructor kills the process before the members are
 * destroyed, so the process is already gone when the records folder is removed.
 */
#pragma once

// Test side of the local report service: starts rapsend_report_service on a
// free loopback port and reads back the requests it recorded.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class LocalReportService {
public:
    // replyArguments: e.g. {"--reply", "silent"} or {"--answer", path}.
    explicit LocalReportService(const QStringList& replyArguments = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(RAPSEND_SERVICE_PROGRAM,
                       QStringList{"--record", records_.path()} + replyArguments);
        // Each wait allows up to ten seconds for new output, and lines before the announcement are
        // skipped. If the service ends or stays silent, the loop stops with port_ still 0.
        while (process_.waitForReadyRead(10000)) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("listening on port ")) {
                // The prefix "listening on port " is 18 characters long, so mid(18) keeps only the
                // number: "listening on port 40123" gives 40123, and text that is not a number
                // gives 0.
                port_ = line.mid(18).toInt();
                break;
            }
        }
        // This is EXPECT rather than ASSERT because a constructor cannot return from the test. The
        // caller still gets an object, with port 0.
        EXPECT_GT(port_, 0) << "the local report service did not start";
    }

    ~LocalReportService() {
        process_.kill();
        process_.waitForFinished(10000);
    }

    LocalReportService(const LocalReportService&) = delete;
    LocalReportService& operator=(const LocalReportService&) = delete;

    int port() const { return port_; }
    std::string baseAddress() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string endpoint() const { return baseAddress() + "/Service1.svc"; }

    // Every request received so far, oldest first.
    std::vector<std::string> Requests() const {
        std::vector<std::string> requests;
        // Files are read from request-1 upward, and the first file that cannot be opened ends the
        // list, so a gap in the numbering hides every later request.
        for (int n = 1;; ++n) {
            QFile file(QDir(records_.path()).filePath(QStringLiteral("request-%1.http").arg(n)));
            if (!file.open(QIODevice::ReadOnly))
                return requests;
            requests.push_back(file.readAll().toStdString());
        }
    }

private:
    QTemporaryDir records_;
    QProcess process_;
    int port_ = 0;
};
