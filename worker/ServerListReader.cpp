/*
 * Parses an XML server list with tinyxml2 into a ServerList. Each "server" child of the
 * "serverlist" root becomes a URL with its port set, and the first "file_server" child becomes the
 * file server URL. ServerUrl rejects anything that is not an http or https URL with a host, and
 * ServerPort replaces an unusable port with 80. The first bad element ends the read with an error
 * text. An empty server list is reported only after the file server has been read, so
 * out.fileServer is still filled in then.
 */
#include "worker/ServerListReader.h"

#include "worker/ListDocument.h"
#include "worker/ListNumbers.h"

#include <tinyxml2.h>

#include <optional>

namespace lists {

namespace {

constexpr int kDefaultPort = 80;
constexpr int kPortMax = 65535;

// The "port" attribute: a number outside 1..65535, none or no digits means 80.
int ServerPort(const char* portText) {
    const int port = LeadingInt(portText);
    // A value of 0 or 65536 fails this range test and gives the default of 80.
    return port >= 1 && port <= kPortMax ? port : kDefaultPort;
}

// The server's address with its port, or nothing when "url" is not an
// absolute http or https URL.
std::optional<QUrl> ServerUrl(const tinyxml2::XMLElement& element) {
    QUrl url(QString::fromLatin1(element.Attribute("url")));
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    url.setPort(ServerPort(element.Attribute("port")));
    return url;
}

} // namespace

QString ReadServerList(const QString& absPath, ServerList& out) {
    tinyxml2::XMLDocument doc;
    if (!LoadListDocument(absPath, doc))
        return LoadingFailed(absPath);
    const tinyxml2::XMLElement* root = doc.FirstChildElement("serverlist");
    if (root == nullptr)
        return LoadingFailed(QStringLiteral("serverlist node"));

    // Tracked separately so that a list without servers still reads its file server before it is
    // reported as empty.
    bool anyServer = false;
    for (const tinyxml2::XMLElement* server = root->FirstChildElement("server"); server != nullptr;
         server = server->NextSiblingElement("server")) {
        if (server->Attribute("url") == nullptr)
            return LoadingFailed(QStringLiteral("url attribute"));
        const std::optional<QUrl> url = ServerUrl(*server);
        if (!url)
            return LoadingFailed(QStringLiteral("url attribute"));
        out.servers.push_back(*url);
        anyServer = true;
    }

    // Only the first "file_server" element is read; any later ones are ignored.
    const tinyxml2::XMLElement* fileServer = root->FirstChildElement("file_server");
    if (fileServer == nullptr)
        return LoadingFailed(QStringLiteral("file_server node"));
    if (fileServer->Attribute("url") == nullptr)
        return LoadingFailed(QStringLiteral("url attribute"));
    const std::optional<QUrl> fileServerUrl = ServerUrl(*fileServer);
    if (!fileServerUrl)
        return LoadingFailed(QStringLiteral("url attribute"));
    out.fileServer = *fileServerUrl;

    if (!anyServer)
        return QStringLiteral("serverlist is empty.");
    return {};
}

} // namespace lists
