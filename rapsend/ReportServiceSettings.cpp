/*
 * Joins a base address to the service path and builds the default settings, which only a test
 * build changes from the environment.
 */
#include "rapsend/ReportServiceSettings.h"

#include <QByteArray>
#include <QtGlobal>

namespace rapsend {

std::string EndpointOf(const std::string& baseAddress) {
    std::string base = baseAddress;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/Service1.svc";
}

ReportServiceSettings DefaultReportServiceSettings() {
    ReportServiceSettings settings;
#ifdef TAVRO_TEST_BUILD
    const QByteArray base = qgetenv("TAVRO_REPORT_SERVICE_URL");
    if (!base.isEmpty())
        settings.endpoint = EndpointOf(base.toStdString());
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TAVRO_REPORT_TIMEOUT", &ok);
    // A value that is not a number, or that is zero or less, keeps all three defaults.
    if (ok && seconds > 0) {
        settings.connectTimeoutSeconds = seconds;
        settings.ioTimeoutSeconds = seconds;
        settings.transferTimeoutSeconds = seconds;
    }
#endif
    return settings;
}

} // namespace rapsend
