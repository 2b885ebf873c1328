/*
 * Sends one report: it takes the local IPv4 address, reads the report file, finds the fault
 * address in the file's contents, and passes everything to CallSaveRptLog. A refused or unreadable
 * file, or a failed call, becomes a ReportError.
 */
#include "rapsend/ReportSending.h"

#include "rapsend/FaultAddress.h"
#include "rapsend/LocalAddress.h"
#include "rapsend/ReportFile.h"
#include "rapsend/SaveRptLogCall.h"

namespace rapsend {

void SendReport(const RapsendArgs& args, const QString& installFolder,
                const ReportServiceSettings& settings) {
    const std::string ip = LocalIPv4Address();

    const ReportFile report = ReadReportFile(args.dir, args.upload, installFolder);
    if (!report.ok)
        throw ReportError(report.error);

    const std::string address = FindFaultAddress(report.contents);
    std::string errorText;
    // errorText is filled only when the call fails, and its bytes are read as Latin-1, so every
    // byte becomes one character.
    if (!CallSaveRptLog(settings, args.ver, address, args.nat, report.contents, args.userID,
                        args.charID, args.comment, ip, errorText))
        throw ReportError(QString::fromLatin1(errorText)); // gSOAP writes bytes
}

} // namespace rapsend
