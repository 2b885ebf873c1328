#pragma once

#include "rapsend/ReportServiceSettings.h"

#include <string>

namespace rapsend {

// Sends one report to the service's SaveRptLog operation. True when the call
// completed without any error (the service's result value is not looked at);
// otherwise false with the fault description (at most 1023 bytes) in errorText,
// which is written only on failure. Note the parameter order: the address comes
// second and the nation code third.
bool CallSaveRptLog(const std::string& version, const std::string& address,
                    const std::string& nationCD, const std::string& contents,
                    const std::string& userID, const std::string& characterID,
                    const std::string& comment, const std::string& ip, std::string& errorText);

// The same against an explicit endpoint and time-outs.
bool CallSaveRptLog(const ReportServiceSettings& settings, const std::string& version,
                    const std::string& address, const std::string& nationCD,
                    const std::string& contents, const std::string& userID,
                    const std::string& characterID, const std::string& comment,
                    const std::string& ip, std::string& errorText);

} // namespace rapsend
