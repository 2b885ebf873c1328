/*
 * Checks lists::ReadServerList, which reads a serverlist XML file into a ServerList. The
 * ServerList holds the update servers in list order and a single file server. Each case writes the
 * XML, reads it into a fresh ServerList and compares the error text and the URLs as QUrl::toString
 * renders them, so the expected strings show the port the reader set. The reader fills the output
 * as it goes and stops at the first error, so the tables also fix which parts are already filled
 * when it fails.
 */
#include "worker/ServerListReader.h"

#include "tests/worker/fixtures/lists/TempListFolder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

// servers lists the expected URLs in order; fileServer is the expected file server text, empty
// when it must stay unset.
struct ListCase {
    const char* label;
    const char* xml;
    const char* error; // empty: success
    std::vector<const char*> servers;
    const char* fileServer; // empty: not set
};

// A url must be absolute http or https, and its scheme comes back in lower case. A port attribute
// always sets the port; without one the port is 80 even when the url carries its own. Only direct
// server and file_server children count, matched with case, and the first file_server wins. A
// missing file server is reported before an empty server list, and an empty list still gets its
// file server filled. Parsing stops at the first bad url, keeping the servers already read and
// leaving later ones, the file server included, unset.
const ListCase kListCases[] = {
    {"two servers and a file server",
     R"(<?xml version="1.0" encoding="UTF-8"?>
        <serverlist>
          <server url="http://127.0.0.1/patch/" port="8080"/>
          <server url="https://127.0.0.2/mirror/"/>
          <file_server url="http://127.0.0.3/files/" port="8000"/>
        </serverlist>)",
     "",
     {"http://127.0.0.1:8080/patch/", "https://127.0.0.2:80/mirror/"},
     "http://127.0.0.3:8000/files/"},
    {"the port replaces the url's port",
     R"(<serverlist><server url="http://127.0.0.1:9000/p/" port="9001"/>
        <file_server url="http://127.0.0.1:9000/f/"/></serverlist>)",
     "",
     {"http://127.0.0.1:9001/p/"},
     "http://127.0.0.1:80/f/"},
    {"only the first file server counts",
     R"(<serverlist><server url="http://127.0.0.1/"/>
        <file_server url="http://127.0.0.1/first/"/>
        <file_server url="http://127.0.0.1/second/"/></serverlist>)",
     "",
     {"http://127.0.0.1:80/"},
     "http://127.0.0.1:80/first/"},
    {"unknown elements ignored, element names compared with case",
     R"(<serverlist><Server url="http://127.0.0.9/"/><mirror url="ftp://x/"/>
        <server url="http://127.0.0.1/" weight="3"/>
        <file_server url="http://127.0.0.1/f/"/></serverlist>)",
     "",
     {"http://127.0.0.1:80/"},
     "http://127.0.0.1:80/f/"},
    {"scheme in capitals",
     R"(<serverlist><server url="HTTP://127.0.0.1/p/"/><file_server url="Https://127.0.0.1/f/"/>
        </serverlist>)",
     "",
     {"http://127.0.0.1:80/p/"},
     "https://127.0.0.1:80/f/"},
    {"file server but no server",
     R"(<serverlist><file_server url="http://127.0.0.1/f/"/></serverlist>)",
     "serverlist is empty.",
     {},
     "http://127.0.0.1:80/f/"},
    {"servers but no file server",
     R"(<serverlist><server url="http://127.0.0.1/a/"/><server url="http://127.0.0.1/b/"/>
        </serverlist>)",
     R"(loading "file_server node" failed.)",
     {"http://127.0.0.1:80/a/", "http://127.0.0.1:80/b/"},
     ""},
    {"neither", R"(<serverlist/>)", R"(loading "file_server node" failed.)", {}, ""},
    {"wrong root",
     R"(<servers><server url="http://127.0.0.1/"/></servers>)",
     R"(loading "serverlist node" failed.)",
     {},
     ""},
    {"server without url keeps the servers before it",
     R"(<serverlist><server url="http://127.0.0.1/a/"/><server port="80"/>
        <server url="http://127.0.0.1/c/"/><file_server url="http://127.0.0.1/f/"/></serverlist>)",
     R"(loading "url attribute" failed.)",
     {"http://127.0.0.1:80/a/"},
     ""},
    {"file server without url",
     R"(<serverlist><server url="http://127.0.0.1/a/"/><file_server port="80"/></serverlist>)",
     R"(loading "url attribute" failed.)",
     {"http://127.0.0.1:80/a/"},
     ""},
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << '"' << c.label << '"';
}

class ServerListTest : public testing::TestWithParam<ListCase> {
protected:
    TempListFolder m_folder;
};

TEST_P(ServerListTest, FillsServersAndFileServer) {
    const ListCase& c = GetParam();
    const QString path = m_folder.Write(QStringLiteral("serverlist.xml"), c.xml);
    lists::ServerList out;
    EXPECT_EQ(lists::ReadServerList(path, out), QString::fromUtf8(c.error)) << c.label;
    // Both QUrl lists are turned into strings so that a mismatch prints readably.
    std::vector<QString> servers;
    for (const QUrl& url : out.servers)
        servers.push_back(url.toString());
    std::vector<QString> expected;
    for (const char* url : c.servers)
        expected.push_back(QString::fromLatin1(url));
    EXPECT_EQ(servers, expected) << c.label;
    // An unset QUrl renders as an empty string, matching an empty fileServer column.
    EXPECT_EQ(out.fileServer.toString(), QString::fromLatin1(c.fileServer)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Lists, ServerListTest, testing::ValuesIn(kListCases));

// The port text is read like atoi: leading spaces and a plus sign are allowed and trailing junk is
// dropped, so 8080abc gives 8080. Any result outside 1 to 65535, including 0, text with no digits,
// negatives and an overflowing number, falls back to 80.
TEST(ServerListPortTest, PortIsReadLikeAtoiAndFallsBackTo80) {
    const struct {
        const char* port; // null: no attribute
        int expected;
    } cases[] = {
        {nullptr, 80},     {"0", 80},     {"", 80},         {"abc", 80},
        {"8080", 8080},    {"1", 1},      {"65535", 65535}, {"65536", 80},
        {"-1", 80},        {"-8080", 80}, {"+21", 21},      {" 8080", 8080},
        {"8080abc", 8080}, {"80.5", 80},  {"x8080", 80},    {"99999999999999999999", 80},
    };
    TempListFolder folder;
    for (const auto& c : cases) {
        // The same port attribute goes on both elements, so one case checks the server and the
        // file server together; the url's own 1234 never survives.
        const QByteArray port = c.port ? QByteArray(" port=\"") + c.port + "\"" : QByteArray();
        const QString path = folder.Write(QStringLiteral("serverlist.xml"),
                                          "<serverlist><server url=\"http://127.0.0.1:1234/v/\"" +
                                              port + "/><file_server url=\"http://127.0.0.1/f/\"" +
                                              port + "/></serverlist>");
        lists::ServerList out;
        ASSERT_EQ(lists::ReadServerList(path, out), QString()) << (c.port ? c.port : "(none)");
        // ASSERT returns from the test on failure, so servers[0] below is read only when exactly
        // one server exists.
        ASSERT_EQ(out.servers.size(), 1u);
        EXPECT_EQ(out.servers[0].port(), c.expected) << (c.port ? c.port : "(none)");
        EXPECT_EQ(out.fileServer.port(), c.expected) << (c.port ? c.port : "(none)");
    }
}

// Only absolute http and https addresses may name a server.
TEST(ServerListUrlTest, UrlThatIsNotAbsoluteHttpFails) {
    const char* const badUrls[] = {
        "",
        "ftp://127.0.0.1/patch/",
        "file:///etc/",
        "patch/",
        "/patch/",
        "http://",
        "http:patch/",
        "javascript:alert(1)",
        "127.0.0.1/patch/",
        "gopher://127.0.0.1/",
    };
    TempListFolder folder;
    for (const char* url : badUrls) {
        const struct {
            const char* where;
            QByteArray xml;
        } variants[] = {
            {"server", QByteArray("<serverlist><server url=\"") + url +
                           "\"/><file_server url=\"http://127.0.0.1/f/\"/></serverlist>"},
            {"file_server", QByteArray("<serverlist><server url=\"http://127.0.0.1/v/\"/>"
                                       "<file_server url=\"") +
                                url + "\"/></serverlist>"},
        };
        for (const auto& list : variants) {
            const QString path = folder.Write(QStringLiteral("serverlist.xml"), list.xml);
            lists::ServerList out;
            EXPECT_EQ(lists::ReadServerList(path, out),
                      QStringLiteral("loading \"url attribute\" failed."))
                << list.where << " " << url;
            // The file server stays unset in both places, because a bad server stops the read
            // before file_server is reached.
            EXPECT_TRUE(out.fileServer.isEmpty()) << list.where << " " << url;
        }
    }
}

TEST(ServerListLoadTest, UnreadableListNamesTheAbsolutePath) {
    // A list that cannot be loaded must return an error and leave servers empty.
    ExpectUnreadableListsNamed(
        {{"missing", nullptr},
         {"empty", ""},
         {"not well-formed", "<serverlist><server url=\"http://127.0.0.1/\"></serverlist>"}},
        QStringLiteral("%1.xml"), [](const QString& path, const char* label) {
            lists::ServerList out;
            const QString error = lists::ReadServerList(path, out);
            EXPECT_TRUE(out.servers.empty()) << label;
            return error;
        });
}

} // namespace
