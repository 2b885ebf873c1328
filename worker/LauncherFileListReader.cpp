/*
 * Finds the mini downloader's CRC-32 in the launcher file list. The file is loaded under a size
 * bound into an XML document. Each "file" element under the "update" root is checked for a name
 * that is present and safe and for a readable CRC before its name is compared.
 */
#include "worker/LauncherFileListReader.h"

#include "platform/LauncherFileListBound.h"
#include "worker/ListDocument.h"
#include "worker/ListName.h"
#include "worker/ListNumbers.h"

#include <tinyxml2.h>

namespace lists {

namespace {

constexpr char kMiniDownloader[] = "tavro2.exe";

} // namespace

QString ReadLauncherFileList(const QString& absPath, quint32& tavroCrc) {
    tinyxml2::XMLDocument doc;
    if (QString error = LoadBoundedListDocument(
            absPath, static_cast<qint64>(platform::kMaxLauncherFileListBytes), doc);
        !error.isEmpty())
        return error;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("update");
    if (root == nullptr)
        return LoadingFailed(QStringLiteral("update node"));

    for (const tinyxml2::XMLElement* file = root->FirstChildElement("file"); file != nullptr;
         file = file->NextSiblingElement("file")) {
        const char* nameText = file->Attribute("name");
        if (nameText == nullptr)
            return LoadingFailed(QStringLiteral("name attribute"));
        const QString name = QString::fromUtf8(nameText);
        if (!IsSafeListName(name))
            return LoadingFailed(QStringLiteral("name attribute"));
        quint32 crc = 0;
        // The CRC is read on every entry up to the match, so a bad CRC on an earlier entry fails
        // the whole list.
        if (QString error = ReadCrcAttribute(*file, crc); !error.isEmpty())
            return error;
        // The comparison is exact and case-sensitive; the first matching entry wins, and later
        // entries are not read.
        if (name == QLatin1String(kMiniDownloader)) {
            tavroCrc = crc;
            return {};
        }
    }
    // Reached when no entry has that name, which includes a root with no "file" elements.
    return QStringLiteral("launcher is empty.");
}

} // namespace lists
