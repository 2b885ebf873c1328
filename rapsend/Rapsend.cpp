/*
 * The report sender's window. ParseArgs turns the joined command line into members; SendRPT then
 * rebuilds a RapsendArgs from them and hands it, with the install folder and the default service
 * settings, to SendReport. Failures arrive as exceptions. Each one is written to stderr and shown
 * in a failure box when the platform can show one.
 */
#include "rapsend/Rapsend.h"

#include "rapsend/HeadlessMode.h"
#include "rapsend/RapsendArgs.h"
#include "rapsend/ReportFile.h"
#include "rapsend/ReportSending.h"
#include "rapsend/ReportServiceSettings.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

Rapsend::Rapsend() : QMainWindow(nullptr) {
    ui.setupUi(this);
}

Rapsend::~Rapsend() = default;

void Rapsend::ParseArgs(const QString& text) {
    const rapsend::RapsendArgs args = rapsend::ParseRapsendArgs(text);
    dir = args.dir;
    upload = args.upload;
    ver = args.ver;
    nat = args.nat;
    userID = args.userID;
    charID = args.charID;
    comment = args.comment;
}

bool Rapsend::SendRPT() {
    try {
        // Aggregate initialization follows the member order of RapsendArgs: dir, upload, ver, nat,
        // userID, charID, comment.
        const rapsend::RapsendArgs args{dir, upload, ver, nat, userID, charID, comment};
        const QString installFolder =
            rapsend::InstallFolderOf(QCoreApplication::applicationDirPath());
        rapsend::SendReport(args, installFolder, rapsend::DefaultReportServiceSettings());
        return true;
    } catch (const rapsend::ReportError& error) {
        ShowFailure(error.detail());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "OVRapsend: sending failed: %s\n", error.what());
        ShowFailure({});
    } catch (...) {
        std::fprintf(stderr, "OVRapsend: sending failed\n");
        ShowFailure({});
    }
    return false;
}

void Rapsend::ShowFailure(const QString& details) {
    std::fprintf(stderr, "OVRapsend: Sending RPT Error: %s\n", details.toLocal8Bit().constData());
    if (!rapsend::CanShowMessageBoxes())
        return;
    QMessageBox box(this);
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle("Error");
    box.setText("Sending RPT Error");
    box.setInformativeText("There was an application error. Please try again later.");
    box.setDetailedText(details);
    box.addButton("OK", QMessageBox::ActionRole);
    // exec blocks until the OK button closes the box, so SendRPT returns false only afterwards.
    box.exec();
}
