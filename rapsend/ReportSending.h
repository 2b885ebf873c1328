#pragma once

#include "rapsend/RapsendArgs.h"
#include "rapsend/ReportServiceSettings.h"

#include <QString>

#include <stdexcept>
#include <string>

namespace rapsend {

// A report that could not be sent, with the text the failure box shows.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& detail)
        : std::runtime_error(detail.toStdString()), detail_(detail) {}

    const QString& detail() const { return detail_; }

private:
    QString detail_;
};

// Collects the report (local IPv4 address, report file, fault address) and
// sends it in one SaveRptLog call. Throws ReportError with the error text when
// the file is refused or unreadable or the call fails; other exceptions (such
// as a memory shortage) pass through.
void SendReport(const RapsendArgs& args, const QString& installFolder,
                const ReportServiceSettings& settings);

} // namespace rapsend
