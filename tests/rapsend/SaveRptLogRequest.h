/*
 * Takes a raw recorded HTTP request and drops everything up to the first blank line. The rest goes
 * through the gSOAP receive steps in order: envelope, header, body, the SaveRptLog element, then
 * the closing tags. A failing step, or a request with no blank line, yields no values at all.
 * Fields missing from the request come back as empty strings, so a test cannot tell an empty value
 * from an absent one.
 */
#pragma once

// Reads a recorded SaveRptLog request back with the generated binding, so a
// test can compare the values that reached the service with those sent.

#include "rapsend/SoapContext.h"

#include <optional>
#include <sstream>
#include <string>

extern SOAP_NMAC struct Namespace namespaces[];

struct SaveRptLogValues {
    std::string version, nationCD, address, userID, characterID, ip, contents, comment;
};

inline std::optional<SaveRptLogValues> DecodeSaveRptLog(const std::string& httpRequest) {
    const std::size_t bodyStart = httpRequest.find("\r\n\r\n");
    if (bodyStart == std::string::npos)
        return std::nullopt;
    // The +4 skips the CR LF CR LF separator itself, so the stream starts at the first byte of the
    // XML body.
    std::istringstream body(httpRequest.substr(bodyStart + 4));

    const rapsend::SoapContext context;
    struct soap* soap = context.get();
    // The generated namespace table is set before reading so that the ns1 prefix in
    // "ns1:SaveRptLog" maps to the service's namespace.
    soap_set_namespaces(soap, namespaces);
    soap->is = &body;
    _ns1__SaveRptLog request;
    const bool read = soap_begin_recv(soap) == SOAP_OK && soap_envelope_begin_in(soap) == SOAP_OK &&
                      soap_recv_header(soap) == SOAP_OK && soap_body_begin_in(soap) == SOAP_OK &&
                      request.soap_get(soap, "ns1:SaveRptLog", nullptr) != nullptr &&
                      soap_body_end_in(soap) == SOAP_OK && soap_envelope_end_in(soap) == SOAP_OK &&
                      soap_end_recv(soap) == SOAP_OK;
    if (!read)
        return std::nullopt;
    // A null pointer means the element was absent from the request; it reads as an empty string
    // here.
    const auto text = [](const std::string* value) { return value ? *value : std::string(); };
    return SaveRptLogValues{text(request.version),     text(request.nationCD),
                            text(request.address),     text(request.userID),
                            text(request.characterID), text(request.ip),
                            text(request.contents),    text(request.comment)};
}
