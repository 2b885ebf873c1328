/*
 * Reads a version list XML into two maps keyed by the packed four-part version number. The first
 * "startversion" child of the "versionlist" root goes into startVersions, marked full, and every
 * "version" child goes into versions with its own "full" flag. For each entry, ReadArchives
 * collects the CRC and name of each "file" child into parallel lists in document order. Any bad
 * value, CRC or name returns its error text at once. The list counts as empty only when it has
 * neither a start version nor a version.
 */
#include "worker/VersionListReader.h"

#include "worker/ListDocument.h"
#include "worker/ListName.h"
#include "worker/ListNumbers.h"
#include "worker/VersionNumber.h"

#include <tinyxml2.h>

#include <optional>

namespace lists {

namespace {

// The version number of an element's "value", or the error text.
QString ReadValue(const tinyxml2::XMLElement& element, quint64& version) {
    const char* valueText = element.Attribute("value");
    if (valueText == nullptr)
        return LoadingFailed(QStringLiteral("value attribute"));
    // ParseVersionText needs all four parts, so a value such as "1.2.3" is rejected here.
    const std::optional<quint64> parsed = ParseVersionText(QString::fromLatin1(valueText));
    if (!parsed)
        return LoadingFailed(QStringLiteral("value attribute"));
    version = *parsed;
    return {};
}

// The archives named by the "file" children of one element, or the error text.
QString ReadArchives(const tinyxml2::XMLElement& element, VersionEntry& entry) {
    for (const tinyxml2::XMLElement* file = element.FirstChildElement("file"); file != nullptr;
         file = file->NextSiblingElement("file")) {
        quint32 crc = 0;
        // The CRC is read before the name, so a file lacking both reports the CRC error.
        if (QString error = ReadCrcAttribute(*file, crc); !error.isEmpty())
            return error;
        const char* nameText = file->Attribute("name");
        // This error text, unlike the others, is not passed through LoadingFailed.
        if (nameText == nullptr)
            return QStringLiteral("Attribute file");
        const QString name = QString::fromUtf8(nameText);
        if (!IsSafeListName(name))
            return LoadingFailed(QStringLiteral("name attribute"));
        // Both lists are appended only after every check passed, so crcs and names always keep
        // equal length.
        entry.crcs.append(crc);
        entry.names.append(name);
    }
    return {};
}

} // namespace

QString ReadVersionList(const QString& absPath, VersionMap& versions, VersionMap& startVersions) {
    tinyxml2::XMLDocument doc;
    if (!LoadListDocument(absPath, doc))
        return LoadingFailed(absPath);
    const tinyxml2::XMLElement* root = doc.FirstChildElement("versionlist");
    if (root == nullptr)
        return LoadingFailed(QStringLiteral("versionlist node"));

    bool anyEntry = false;
    // Only the first "startversion" element is read.
    if (const tinyxml2::XMLElement* start = root->FirstChildElement("startversion")) {
        quint64 version = 0;
        if (QString error = ReadValue(*start, version); !error.isEmpty())
            return error;
        VersionEntry entry;
        entry.full = true;
        if (QString error = ReadArchives(*start, entry); !error.isEmpty())
            return error;
        startVersions.emplace(version, std::move(entry));
        anyEntry = true;
    }

    for (const tinyxml2::XMLElement* element = root->FirstChildElement("version");
         element != nullptr; element = element->NextSiblingElement("version")) {
        quint64 version = 0;
        if (QString error = ReadValue(*element, version); !error.isEmpty())
            return error;
        VersionEntry entry;
        // Any nonzero leading number marks the version full; for example, "1" gives full and "0"
        // does not.
        entry.full = LeadingInt(element->Attribute("full")) != 0;
        if (QString error = ReadArchives(*element, entry); !error.isEmpty())
            return error;
        // emplace leaves an existing key untouched, so of two equal version numbers the first one
        // read stays.
        versions.emplace(version, std::move(entry));
        anyEntry = true;
    }

    if (!anyEntry)
        return QStringLiteral("version is empty.");
    return {};
}

} // namespace lists
