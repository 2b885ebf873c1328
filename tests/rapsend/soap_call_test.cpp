// The SaveRptLog call against the local report service: the exact request on
// the wire, how values are escaped, and how every kind of answer ends the call.
#include "ClosedPort.h"
#include "LocalReportService.h"
#include "SaveRptLogRequest.h"

#include "rapsend/SaveRptLogCall.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Fills the settings with the endpoint and the same timeout for the three values after it.
rapsend::ReportServiceSettings SettingsFor(const std::string& endpoint, int timeoutSeconds = 5) {
    return {endpoint, timeoutSeconds, timeoutSeconds, timeoutSeconds};
}

// Returns everything after the first blank line; a recording with no header end yields an empty
// body, so the later searches fail instead of reading out of range.
std::string Body(const std::string& request) {
    const std::size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// Compares the whole recorded request byte for byte, headers included. The body order (version,
// nationCD, address, userID, characterID, ip, contents, comment) differs from the argument order
// (version, address, nation, contents, user, character, comment, ip).
TEST(SaveRptLogCallTest, SendsTheGoldenRequest) {
    LocalReportService service;
    std::string errorText;
    ASSERT_TRUE(
        rapsend::CallSaveRptLog(SettingsFor(service.endpoint()), "1.0.0.84.ovlauncher", "0041A2B3",
                                "KOR", "[Error] \"RunPatch\" <a&b>\r\n패치 실패\t'q'\n", "",
                                "char>7", "[LAUNCHER] 오류 & 확인", "192.168.0.5", errorText))
        << errorText;
    EXPECT_TRUE(errorText.empty());

    // The empty userID is sent as a self-closing element. ">" becomes &gt;, CR becomes &#xD;,
    // while double quotes, apostrophes, LF and tab stay raw; non-ASCII bytes appear in the
    // re-encoded form given here.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SOAP-ENV:Envelope"
        " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
        " xmlns:ns4=\"" TAVRO_REPORT_NS4 "\""
        " xmlns:ns3=\"" TAVRO_REPORT_NS3 "\""
        " xmlns:ns1=\"" TAVRO_REPORT_NS1 "\">"
        "<SOAP-ENV:Body><ns1:SaveRptLog>"
        "<ns1:version>1.0.0.84.ovlauncher</ns1:version>"
        "<ns1:nationCD>KOR</ns1:nationCD>"
        "<ns1:address>0041A2B3</ns1:address>"
        "<ns1:userID/>"
        "<ns1:characterID>char&gt;7</ns1:characterID>"
        "<ns1:ip>192.168.0.5</ns1:ip>"
        "<ns1:contents>[Error] \"RunPatch\" &lt;a&amp;b&gt;&#xD;\n"
        "\xC3\xAD&#x8C;\xC2\xA8\xC3\xAC\xC2\xB9&#x98; \xC3\xAC&#x8B;\xC2\xA4\xC3\xAD&#x8C;\xC2\xA8"
        "\t'q'\n</ns1:contents>"
        "<ns1:comment>[LAUNCHER] \xC3\xAC&#x98;\xC2\xA4\xC3\xAB\xC2\xA5&#x98; &amp; "
        "\xC3\xAD&#x99;&#x95;\xC3\xAC&#x9D;\xC2\xB8</ns1:comment>"
        "</ns1:SaveRptLog></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
    // Content-Length is the body size including the trailing CRLF, and Host carries the port the
    // local service actually bound.
    const std::string expected = "POST /Service1.svc HTTP/1.1\r\n"
                                 "Host: 127.0.0.1:" +
                                 std::to_string(service.port()) +
                                 "\r\n"
                                 "User-Agent: gSOAP/2.8\r\n"
                                 "Content-Type: text/xml; charset=utf-8\r\n"
                                 "Content-Length: " +
                                 std::to_string(body.size()) +
                                 "\r\n"
                                 "Connection: close\r\n"
                                 "SOAPAction: \"" TAVRO_REPORT_NS1 "IService1/SaveRptLog\"\r\n"
                                 "\r\n" +
                                 body;

    const std::vector<std::string> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], expected);
}

// Decoding the recorded request must give back every argument unchanged, including contents with
// CRLF, tab, markup and multibyte text, even though their form on the wire differs from the input.
TEST(SaveRptLogCallTest, ServiceReadsBackTheSameValues) {
    LocalReportService service;
    const std::string contents = "line one\r\nline two\t\xED\x8C\xA8\xEC\xB9\x98 & <x>\n";
    std::string errorText;
    ASSERT_TRUE(rapsend::CallSaveRptLog(SettingsFor(service.endpoint()), "v", "addr", "nat",
                                        contents, "user", "char", "[FIRSTRUN]", "10.0.0.1",
                                        errorText))
        << errorText;
    const std::vector<std::string> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto values = DecodeSaveRptLog(requests[0]);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->version, "v");
    EXPECT_EQ(values->address, "addr");
    EXPECT_EQ(values->nationCD, "nat");
    EXPECT_EQ(values->contents, contents);
    EXPECT_EQ(values->userID, "user");
    EXPECT_EQ(values->characterID, "char");
    EXPECT_EQ(values->comment, "[FIRSTRUN]");
    EXPECT_EQ(values->ip, "10.0.0.1");
}

// One service serves every case, and each call adds one recorded request. The count is checked
// against ++calls, and the last entry belongs to the current case.
TEST(SaveRptLogCallTest, EscapesTheReportContents) {
    struct Case {
        const char* name;
        std::string contents;
        std::string element;
    };
    // Only &, < and > get named entities; control bytes other than tab and LF become character
    // references. A byte of 0x80 or above comes out as more than one byte, a zero byte cuts the
    // value off there, and empty contents still send the element, self-closed.
    const Case cases[] = {
        {"PlainAsciiUnchanged", "abc XYZ 0-9 !#$%()*+,-./:;=?@[]^_`{|}~",
         "<ns1:contents>abc XYZ 0-9 !#$%()*+,-./:;=?@[]^_`{|}~</ns1:contents>"},
        {"QuotesUnchanged", "say \"hi\" 'there'",
         "<ns1:contents>say \"hi\" 'there'</ns1:contents>"},
        {"MarkupCharactersEscaped", "a&b<c>d", "<ns1:contents>a&amp;b&lt;c&gt;d</ns1:contents>"},
        {"CrLfLineEnd", "a\r\nb", "<ns1:contents>a&#xD;\nb</ns1:contents>"},
        {"TabStaysRaw", "a\tb", "<ns1:contents>a\tb</ns1:contents>"},
        {"KoreanSyllableEncodedAgain", "\xEA\xB0\x80",
         "<ns1:contents>\xC3\xAA\xC2\xB0&#x80;</ns1:contents>"},
        {"Latin1RangeByte", "\xE9", "<ns1:contents>\xC3\xA9</ns1:contents>"},
        {"ControlBytesAsCharacterReferences", "\x01\x1F\x7F",
         "<ns1:contents>&#x1;&#x1F;&#x7F;</ns1:contents>"},
        {"ZeroByteEndsTheValue", "ab\0cd"s, "<ns1:contents>ab</ns1:contents>"},
        {"EmptyStillSent", "", "<ns1:contents/>"},
    };
    LocalReportService service;
    std::size_t calls = 0;
    for (const Case& c : cases) {
        std::string errorText;
        ASSERT_TRUE(rapsend::CallSaveRptLog(SettingsFor(service.endpoint()), "v", "a", "n",
                                            c.contents, "u", "c", "m", "i", errorText))
            << c.name << ": " << errorText;
        const std::vector<std::string> requests = service.Requests();
        ASSERT_EQ(requests.size(), ++calls) << c.name;
        const std::string& request = requests.back();
        const std::string body = Body(request);
        // Anchoring the element between ip and comment keeps a match from coming from any other
        // field.
        EXPECT_NE(body.find("<ns1:ip>i</ns1:ip>" + c.element + "<ns1:comment>m</ns1:comment>"),
                  std::string::npos)
            << c.name << ": " << body;
        // The header length must equal the body size after escaping, which differs from the input
        // size in most of these cases.
        EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
                  std::string::npos)
            << c.name;
    }
}

// How the service answers a report.
enum class Reply { Answer, Mode, Refused };

// With Reply::Answer, value holds raw HTTP bytes handed to the service through --answer. With
// Reply::Mode, it is a --reply mode. With Reply::Refused, no service is started. errorParts are
// substrings that errorText must contain.
struct AnswerCase {
    const char* name;
    Reply reply;
    std::string value; // the raw HTTP answer, or the service's reply mode
    bool delivered;
    std::vector<std::string> errorParts; // pieces the fault description holds
    int timeoutSeconds = 5;
    std::size_t contentsSize = 3; // bytes of report to send
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// Unlike the answers the service builds itself, these carry no "Connection: close" header;
// Content-Length alone marks the end.
std::string Http(const std::string& status, const std::string& body,
                 const std::string& type = "text/xml; charset=utf-8") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The namespace parameter lets cases build a SOAP 1.2 envelope or one in a namespace that is not
// SOAP.
std::string Envelope(const std::string& content,
                     const std::string& ns = "http://schemas.xmlsoap.org/soap/envelope/") {
    return "<s:Envelope xmlns:s=\"" + ns + "\"><s:Body>" + content + "</s:Body></s:Envelope>";
}

std::string Response(const std::string& children) {
    return Http("200 OK", Envelope("<SaveRptLogResponse xmlns=\"" TAVRO_REPORT_NS1 "\">" +
                                   children + "</SaveRptLogResponse>"));
}

const char kHtml[] = "<html><body><h1>Not here</h1></body></html>";

// Any integer result counts as delivered, including -1, a padded 42, nil or an absent result, so
// the value is never required to be 0. Letters, an empty result, or 2147483648 (one past the
// largest 32-bit int) fail validation. A 200 answer with HTML, no body, or another element fails
// with no required wording.
const AnswerCase kAnswerCases[] = {
    {"ResultZero", Reply::Answer, Response("<SaveRptLogResult>0</SaveRptLogResult>"), true, {}},
    {"ResultMinusOne",
     Reply::Answer,
     Response("<SaveRptLogResult>-1</SaveRptLogResult>"),
     true,
     {}},
    {"ResultWithBlanks",
     Reply::Answer,
     Response("<SaveRptLogResult> 42 </SaveRptLogResult>"),
     true,
     {}},
    {"ResultNil",
     Reply::Answer,
     Response("<SaveRptLogResult xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "i:nil=\"true\"/>"),
     true,
     {}},
    {"ResultAbsent", Reply::Answer, Response(""), true, {}},
    {"PrefixedResponse",
     Reply::Answer,
     Http("200 OK", Envelope("<a:SaveRptLogResponse xmlns:a=\"" TAVRO_REPORT_NS1 "\">"
                             "<a:SaveRptLogResult>0</a:SaveRptLogResult></a:SaveRptLogResponse>")),
     true,
     {}},
    {"ResultLetters",
     Reply::Answer,
     Response("<SaveRptLogResult>abc</SaveRptLogResult>"),
     false,
     {"Validation constraint violation", "SaveRptLogResult"}},
    {"ResultEmpty",
     Reply::Answer,
     Response("<SaveRptLogResult></SaveRptLogResult>"),
     false,
     {"Validation constraint violation", "SaveRptLogResult"}},
    {"ResultOutOfRange",
     Reply::Answer,
     Response("<SaveRptLogResult>2147483648</SaveRptLogResult>"),
     false,
     {"Validation constraint violation", "SaveRptLogResult"}},
    {"Soap11Fault",
     Reply::Answer,
     Http("500 Internal Server Error",
          Envelope("<s:Fault><faultcode>s:Server</faultcode>"
                   "<faultstring>report store unavailable</faultstring>"
                   "<detail><Why>disk full</Why></detail></s:Fault>")),
     false,
     {"SOAP 1.1 fault", "SOAP-ENV:Server", "[no subcode]", "\"report store unavailable\"",
      "<Why>disk full</Why>"}},
    {"Soap11ClientFault",
     Reply::Answer,
     Http("500 Internal Server Error", Envelope("<s:Fault><faultcode>s:Client</faultcode>"
                                                "<faultstring>bad report</faultstring></s:Fault>")),
     false,
     {"SOAP 1.1 fault", "SOAP-ENV:Client", "\"bad report\"", "[no detail]"}},
    {"Soap12Fault",
     Reply::Answer,
     Http("500 Internal Server Error",
          Envelope("<s:Fault><s:Code><s:Value>s:Receiver</s:Value></s:Code>"
                   "<s:Reason><s:Text xml:lang=\"en\">store down</s:Text></s:Reason></s:Fault>",
                   "http://www.w3.org/2003/05/soap-envelope"),
          "application/soap+xml; charset=utf-8"),
     false,
     {"SOAP 1.2 fault", "\"store down\""}},
    {"Html404", Reply::Answer, Http("404 Not Found", kHtml, "text/html"), false, {"404", kHtml}},
    {"Status404WithoutBody", Reply::Answer, Http("404 Not Found", ""), false, {"404"}},
    {"Status200WithHtml", Reply::Answer, Http("200 OK", kHtml, "text/html"), false, {}},
    {"Status200WithoutBody", Reply::Answer, Http("200 OK", ""), false, {}},
    {"OtherBodyElement",
     Reply::Answer,
     Http("200 OK", Envelope("<GetDataResponse xmlns=\"" TAVRO_REPORT_NS1 "\"/>")),
     false,
     {}},
    {"EnvelopeOfAnotherNamespace",
     Reply::Answer,
     Http("200 OK", Envelope("<x/>", "urn:not-soap")),
     false,
     {}},
    {"ConnectionRefused", Reply::Refused, "", false, {"connect failed in tcp_connect()"}},
    {"ClosesWithoutAnswer", Reply::Mode, "close", false, {"End of file or no input"}},
    {"SilentService", Reply::Mode, "silent", false, {"timed out"}, 1},
    {"HangsUpBeforeReading", Reply::Mode, "hangup", false, {}, 5, 8 * 1024 * 1024},
};

// Each case runs in its own scratch folder with its own service or closed port.
class AnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, EndsTheCall) {
    const AnswerCase& c = GetParam();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QStringList replyArguments;
    if (c.reply == Reply::Answer) {
        const QString answerFile = scratch.filePath("answer.http");
        QFile file(answerFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.value.data(), static_cast<qint64>(c.value.size()));
        file.close();
        replyArguments = {"--answer", answerFile};
    } else if (c.reply == Reply::Mode) {
        replyArguments = {"--reply", QString::fromStdString(c.value)};
    }

    // Built in every case, but its address is used only when no service is started, so the connect
    // attempt is refused.
    const ClosedPort closedPort;
    std::optional<LocalReportService> service;
    std::string endpoint = closedPort.baseAddress() + "/Service1.svc";
    // Kept in an optional so the refused case never starts a service process.
    if (c.reply != Reply::Refused) {
        service.emplace(replyArguments);
        endpoint = service->endpoint();
    }

    std::string errorText;
    // SilentService lowers the timeout to 1 second so the wait stays short. HangsUpBeforeReading
    // sends 8 MiB so the call is still writing after the service has closed the connection.
    const bool delivered =
        rapsend::CallSaveRptLog(SettingsFor(endpoint, c.timeoutSeconds), "v", "a", "n",
                                std::string(c.contentsSize, 'x'), "u", "c", "m", "i", errorText);
    EXPECT_EQ(delivered, c.delivered) << errorText;
    if (c.delivered) {
        EXPECT_TRUE(errorText.empty()) << errorText;
    } else {
        EXPECT_FALSE(errorText.empty());
        // Every failing case, including the 404 that echoes its HTML page, must keep the error
        // text to at most 1023 bytes.
        EXPECT_LE(errorText.size(), 1023u);
    }
    for (const std::string& part : c.errorParts)
        EXPECT_NE(errorText.find(part), std::string::npos) << part << " not in:\n" << errorText;
    // Every started service must record exactly one request, even for hangup, which records an
    // empty one, and for close and silent.
    if (service) {
        EXPECT_EQ(service->Requests().size(), 1u);
    }
}

// Names each instantiated test after its case, e.g. Rapsend/AnswerTest.EndsTheCall/Soap12Fault.
INSTANTIATE_TEST_SUITE_P(Rapsend, AnswerTest, testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
