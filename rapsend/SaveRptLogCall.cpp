/*
 * Sends one report to the SaveRptLog operation through the gSOAP binding. The overload without
 * settings forwards to the other with DefaultReportServiceSettings. That overload makes a fresh
 * SoapContext, gives it the namespace table and the time-outs, points the request's fields at the
 * caller's strings and makes the call. The context, its connection and everything it allocated are
 * released when the function returns.
 */
#include "rapsend/SaveRptLogCall.h"

#include "rapsend/SoapContext.h"

#include <array>
#include <cstdio>

// The table is the global that ReportNamespaces.cpp builds by including ReportService.nsmap.
extern SOAP_NMAC struct Namespace namespaces[]; // the report service's table

namespace rapsend {

namespace {

// The binding's request keeps non-const pointers, but writing a request only
// reads the strings: the caller's values are never changed.
std::string* Refer(const std::string& value) {
    return const_cast<std::string*>(&value);
}

} // namespace

bool CallSaveRptLog(const std::string& version, const std::string& address,
                    const std::string& nationCD, const std::string& contents,
                    const std::string& userID, const std::string& characterID,
                    const std::string& comment, const std::string& ip, std::string& errorText) {
    return CallSaveRptLog(DefaultReportServiceSettings(), version, address, nationCD, contents,
                          userID, characterID, comment, ip, errorText);
}

bool CallSaveRptLog(const ReportServiceSettings& settings, const std::string& version,
                    const std::string& address, const std::string& nationCD,
                    const std::string& contents, const std::string& userID,
                    const std::string& characterID, const std::string& comment,
                    const std::string& ip, std::string& errorText) {
    const SoapContext context;
    // A context that cannot be made is reported like a failed call: the text goes into errorText
    // and onto standard error, and the result is false.
    if (!context) {
        errorText = "out of memory: no SOAP context";
        std::fprintf(stderr, "%s\n", errorText.c_str());
        return false;
    }
    struct soap* soap = context.get();
    soap_set_namespaces(soap, namespaces);
    soap->connect_timeout = settings.connectTimeoutSeconds;
    soap->send_timeout = settings.ioTimeoutSeconds;
    soap->recv_timeout = settings.ioTimeoutSeconds;
    soap->transfer_timeout = settings.transferTimeoutSeconds;
    // A service that hangs up while the report is still being sent must fail
    // the call, not end the program with SIGPIPE.
    soap->socket_flags = MSG_NOSIGNAL;

    _ns1__SaveRptLog request;
    _ns1__SaveRptLogResponse response;
    // The request only borrows the caller's strings, so they must stay alive until the call
    // returns.
    request.version = Refer(version);
    request.nationCD = Refer(nationCD);
    request.address = Refer(address);
    request.userID = Refer(userID);
    request.characterID = Refer(characterID);
    request.ip = Refer(ip);
    request.contents = Refer(contents);
    request.comment = Refer(comment);
    request.soap = soap;

    // A null endpoint makes the generated call use the address built into the binding.
    const char* endpoint = settings.endpoint.empty() ? nullptr : settings.endpoint.c_str();
    // Only the call's status counts; response is never read.
    if (soap_call___ns1__SaveRptLog(soap, endpoint, nullptr, &request, response) == SOAP_OK)
        return true;

    soap_print_fault(soap, stderr);
    // The buffer is zeroed and soap_sprint_fault is given one byte less than its size, so the last
    // byte stays a terminator even when the text is cut at 1023 bytes.
    std::array<char, 1024> description{};
    soap_sprint_fault(soap, description.data(), description.size() - 1);
    errorText = description.data();
    return false;
}

} // namespace rapsend
