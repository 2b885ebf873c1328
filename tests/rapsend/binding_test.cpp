// The generated data binding of the report service, read directly: which
// SaveRptLogResult a response yields, and that absent request values are left out.
#include "rapsend/SoapContext.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

// This is the namespace table generated with the binding. Each soap context here is pointed at it
// before reading or writing.
extern SOAP_NMAC struct Namespace namespaces[];

namespace {

// ok says whether the whole envelope parsed. result stays empty when SaveRptLogResult was absent
// or nil, even if ok is true.
struct ReadResult {
    bool ok = false;
    std::optional<int> result;
};

// Parses message as a response by stepping through envelope, optional header, body and the
// response element in that order. The && chain stops at the first failing step, which leaves ok
// false.
ReadResult ReadResponse(const std::string& message) {
    std::istringstream in(message);
    const rapsend::SoapContext context;
    struct soap* soap = context.get();
    soap_set_namespaces(soap, namespaces);
    soap->is = &in;
    _ns1__SaveRptLogResponse response;
    // soap_default leaves the SaveRptLogResult pointer null, so an absent element stays distinct
    // from a value of 0.
    response.soap_default(soap);
    const bool ok = soap_begin_recv(soap) == SOAP_OK && soap_envelope_begin_in(soap) == SOAP_OK &&
                    soap_recv_header(soap) == SOAP_OK && soap_body_begin_in(soap) == SOAP_OK &&
                    response.soap_get(soap, "ns1:SaveRptLogResponse", nullptr) != nullptr &&
                    soap_body_end_in(soap) == SOAP_OK && soap_envelope_end_in(soap) == SOAP_OK;
    ReadResult read{ok, std::nullopt};
    if (ok && response.SaveRptLogResult)
        read.result = *response.SaveRptLogResult;
    return read;
}

std::string Envelope(const std::string& body) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">" + body +
           "</s:Envelope>";
}

std::string Response(const std::string& children) {
    // The namespace is joined in by literal concatenation with TAVRO_REPORT_NS1, so a response
    // under any other namespace fails to match, as the OtherNamespace case expects.
    return Envelope("<s:Body><SaveRptLogResponse xmlns=\"" TAVRO_REPORT_NS1 "\">" + children +
                    "</SaveRptLogResponse></s:Body>");
}

TEST(ReportBindingTest, ReadsTheResult) {
    struct Case {
        const char* name;
        std::string message;
        bool ok;
        std::optional<int> result;
    };
    // A repeated result keeps the first value, and unknown body elements and plain header entries
    // are skipped. An xsi:type of short still reads as an int. A mustUnderstand header or
    // non-numeric text fails the whole read.
    const Case cases[] = {
        {"Zero", Response("<SaveRptLogResult>0</SaveRptLogResult>"), true, 0},
        {"Negative", Response("<SaveRptLogResult>-1</SaveRptLogResult>"), true, -1},
        {"Largest", Response("<SaveRptLogResult>2147483647</SaveRptLogResult>"), true, 2147483647},
        {"Absent", Response(""), true, std::nullopt},
        {"Nil",
         Response("<SaveRptLogResult xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "i:nil=\"true\"/>"),
         true, std::nullopt},
        {"TwiceTakesTheFirst",
         Response("<SaveRptLogResult>1</SaveRptLogResult><SaveRptLogResult>2</SaveRptLogResult>"),
         true, 1},
        {"UnknownElementSkipped",
         Response("<Note><Deep>x</Deep></Note><SaveRptLogResult>7</SaveRptLogResult>"), true, 7},
        {"TypedAsShort",
         Response("<SaveRptLogResult xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xmlns:x=\"http://www.w3.org/2001/XMLSchema\" i:type=\"x:short\">5"
                  "</SaveRptLogResult>"),
         true, 5},
        {"HeaderChildrenSkipped",
         Envelope("<s:Header><Trace xmlns=\"urn:t\">1</Trace></s:Header><s:Body>"
                  "<SaveRptLogResponse xmlns=\"" TAVRO_REPORT_NS1 "\"><SaveRptLogResult>3"
                  "</SaveRptLogResult></SaveRptLogResponse></s:Body>"),
         true, 3},
        {"MustUnderstandHeaderRefused",
         Envelope("<s:Header><Trace xmlns=\"urn:t\" s:mustUnderstand=\"1\">1</Trace></s:Header>"
                  "<s:Body><SaveRptLogResponse xmlns=\"" TAVRO_REPORT_NS1 "\"/></s:Body>"),
         false, std::nullopt},
        {"Letters", Response("<SaveRptLogResult>abc</SaveRptLogResult>"), false, std::nullopt},
        {"OtherNamespace",
         Envelope("<s:Body><SaveRptLogResponse xmlns=\"urn:other\"><SaveRptLogResult>0"
                  "</SaveRptLogResult></SaveRptLogResponse></s:Body>"),
         false, std::nullopt},
    };
    // ReadResponse builds a fresh context for each message, so state from one case never reaches
    // the next; the case name labels any failure.
    for (const Case& c : cases) {
        const ReadResult read = ReadResponse(c.message);
        EXPECT_EQ(read.ok, c.ok) << c.name;
        EXPECT_EQ(read.result, c.result) << c.name;
    }
}

TEST(ReportBindingTest, AbsentValuesAreLeftOut) {
    std::ostringstream out;
    const rapsend::SoapContext context;
    struct soap* soap = context.get();
    soap_set_namespaces(soap, namespaces);
    soap->os = &out;
    _ns1__SaveRptLog request;
    // With defaults, every string pointer of the request is null. The written XML must then
    // contain the SaveRptLog element but no version child and no xsi:nil, so absent values are
    // omitted rather than sent as nil.
    request.soap_default(soap);
    ASSERT_EQ(soap_write__ns1__SaveRptLog(soap, &request), SOAP_OK);
    const std::string xml = out.str();
    EXPECT_NE(xml.find("<ns1:SaveRptLog"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<ns1:version"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("xsi:nil"), std::string::npos) << xml;
}

} // namespace
