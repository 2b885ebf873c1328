#include "worker/ChkFileListReader.h"

#include "worker/ListDocument.h"
#include "worker/ListName.h"
#include "worker/ListNumbers.h"

#include <QFile>
#include <QXmlStreamReader>

#include <optional>

namespace lists {

namespace {

FileAction ActionOf(const QXmlStreamAttributes& attributes) {
    return ToFileAction(attributes.value(QLatin1StringView("attr")).toUtf8().constData());
}

// Reads the "file" element the reader stands on into queue unless it is marked
// "del"; returns the error text.
QString ReadChkFile(const QXmlStreamReader& xml, ChkFileQueue& queue) {
    const QXmlStreamAttributes attributes = xml.attributes();
    const FileAction action = ActionOf(attributes);
    if (action == FileAction::Del)
        return {};
    const QString name = attributes.value(QLatin1StringView("name")).toString();
    if (!IsSafeListName(name))
        return LoadingFailed(QStringLiteral("name attribute"));
    const QString pakName = attributes.value(QLatin1StringView("pakname")).toString();
    // An entry without a pak name is checked all the same; only its repair,
    // which needs the name, fails.
    if (!pakName.isEmpty() && !IsSafeListName(pakName))
        return LoadingFailed(QStringLiteral("pakname attribute"));
    const std::optional<quint32> crc = ParseListCrc(attributes.value(QLatin1StringView("crc")));
    if (!crc)
        return QStringLiteral("String::toUInt \"crc\" failed.");
    queue.push_back({action, *crc, name, name, pakName});
    return {};
}

// Reads the "pak" element the reader stands on, up to its end, into paks
// unless it is marked "del"; returns the error text.
QString ReadChkPak(QXmlStreamReader& xml, ChkPakMap& paks) {
    const QXmlStreamAttributes attributes = xml.attributes();
    const FileAction action = ActionOf(attributes);
    if (action == FileAction::Del) {
        xml.skipCurrentElement();
        return {};
    }
    const QString name = attributes.value(QLatin1StringView("name")).toString();
    if (!IsSafeListName(name))
        return LoadingFailed(QStringLiteral("name attribute"));
    ChkPakEntry& entry = paks.try_emplace(name, ChkPakEntry{action, {}}).first->second;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"pak")
            break;
        if (token == QXmlStreamReader::StartElement && xml.name() == u"file") {
            if (QString error = ReadChkFile(xml, entry.files); !error.isEmpty())
                return error;
        }
    }
    return {};
}

} // namespace

QString ReadChkFileList(const QString& absPath, ChkFileQueue& files, ChkPakMap& paks) {
    QFile file(absPath);
    if (!file.open(QIODevice::ReadOnly))
        return LoadingFailed(absPath);
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString error;
        if (xml.name() == u"file")
            error = ReadChkFile(xml, files);
        else if (xml.name() == u"pak")
            error = ReadChkPak(xml, paks);
        if (!error.isEmpty())
            return error;
    }
    if (xml.hasError())
        return LoadingFailed(absPath);
    return {};
}

} // namespace lists
