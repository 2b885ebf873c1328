/*
 * Reads an update list XML into two collections. The plain "file" children of the "update" root go
 * into a queue, and each "pak" child becomes a map entry by name holding its own "file" children.
 * Both levels share ReadFileElements, which skips "ign" entries, checks each name with
 * IsSafeListName, and needs a CRC for every entry except deletions. Each queued file gets the same
 * name joined below sourceFolder and below targetFolder. The first bad element stops the read with
 * its error text, and entries read before it stay in place.
 */
#include "worker/UpdateListReader.h"

#include "worker/ListDocument.h"
#include "worker/ListName.h"
#include "worker/ListNumbers.h"

#include <tinyxml2.h>

#include <optional>

namespace lists {

namespace {

// Reads the "file" children of one element into queue; returns the error text.
QString ReadFileElements(const tinyxml2::XMLElement& element, UpdateFileQueue& queue,
                         const QString& sourceFolder, const QString& targetFolder) {
    for (const tinyxml2::XMLElement* file = element.FirstChildElement("file"); file != nullptr;
         file = file->NextSiblingElement("file")) {
        const char* nameText = file->Attribute("name");
        // The name is checked before the action, so even an "ign" entry without a name fails the
        // whole list.
        if (nameText == nullptr)
            return LoadingFailed(QStringLiteral("name attribute"));
        const FileAction action = ToFileAction(file->Attribute("attr"));
        if (action == FileAction::Ign)
            continue;
        const QString name = QString::fromUtf8(nameText);
        if (!IsSafeListName(name))
            return LoadingFailed(QStringLiteral("name attribute"));

        // Deletions need no "crc" attribute and keep 0.
        quint32 crc = 0;
        if (action != FileAction::Del) {
            const char* crcText = file->Attribute("crc");
            if (crcText == nullptr)
                return LoadingFailed(QStringLiteral("crc attribute"));
            const QString crcString = QString::fromLatin1(crcText);
            const std::optional<quint32> parsed = ParseListCrc(crcString);
            if (!parsed)
                return QStringLiteral("String::toUInt \"%1\" failed.").arg(crcString);
            crc = *parsed;
        }
        // For example, sourceFolder "s" with name "data.bin" gives the source "s/data.bin".
        queue.push_back({action, crc, sourceFolder + u'/' + name, targetFolder + u'/' + name});
    }
    return {};
}

} // namespace

QString ReadUpdateList(const QString& absPath, const QString& sourceFolder,
                       const QString& targetFolder, UpdateFileQueue& files, PakPatchMap& paks) {
    tinyxml2::XMLDocument doc;
    if (!LoadListDocument(absPath, doc))
        return LoadingFailed(absPath);
    const tinyxml2::XMLElement* root = doc.FirstChildElement("update");
    if (root == nullptr)
        return LoadingFailed(QStringLiteral("update node"));

    if (QString error = ReadFileElements(*root, files, sourceFolder, targetFolder);
        !error.isEmpty())
        return error;

    for (const tinyxml2::XMLElement* pak = root->FirstChildElement("pak"); pak != nullptr;
         pak = pak->NextSiblingElement("pak")) {
        const char* nameText = pak->Attribute("name");
        // Pak elements report "name node" where file elements report "name attribute".
        if (nameText == nullptr)
            return LoadingFailed(QStringLiteral("name node"));
        const FileAction action = ToFileAction(pak->Attribute("attr"));
        if (action == FileAction::Ign)
            continue;
        const QString name = QString::fromUtf8(nameText);
        if (!IsSafeListName(name))
            return LoadingFailed(QStringLiteral("name node"));
        // try_emplace keeps an existing entry, so a pak named twice keeps the first element's
        // action, and the second element's files are added to the same list.
        PakPatchEntry& entry = paks.try_emplace(name, PakPatchEntry{action, {}}).first->second;
        if (QString error = ReadFileElements(*pak, entry.files, sourceFolder, targetFolder);
            !error.isEmpty())
            return error;
    }
    return {};
}

} // namespace lists
