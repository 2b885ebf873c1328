#pragma once

#include <string>

namespace rapsend {

// Where the report goes and how long a call may wait on the service.
struct ReportServiceSettings {
    // Full endpoint URL; empty means the endpoint built into the binding.
    std::string endpoint;
    int connectTimeoutSeconds = 10;
    // Longest stall of a single send or receive.
    int ioTimeoutSeconds = 30;
    // Longest time for the whole exchange once connected.
    int transferTimeoutSeconds = 120;
};

// The build's settings. A test build also honours TAVRO_REPORT_SERVICE_URL
// (base address, the endpoint being that followed by "/Service1.svc") and
// TAVRO_REPORT_TIMEOUT (seconds, for every time-out) from the environment.
ReportServiceSettings DefaultReportServiceSettings();

// The endpoint of a service at the given base address.
std::string EndpointOf(const std::string& baseAddress);

} // namespace rapsend
