/*
 * Loads publisher list files into tinyxml2 documents and turns load and crc-attribute failures
 * into error texts. Each function that returns text reports success with an empty string.
 */
#include "worker/ListDocument.h"

#include "worker/ListNumbers.h"

#include <QFile>
#include <tinyxml2.h>

namespace lists {

bool LoadListDocument(const QString& absPath, tinyxml2::XMLDocument& doc) {
    return doc.LoadFile(QFile::encodeName(absPath).constData()) == tinyxml2::XML_SUCCESS;
}

QString LoadBoundedListDocument(const QString& absPath, qint64 maxBytes,
                                tinyxml2::XMLDocument& doc) {
    QFile file(absPath);
    if (!file.open(QIODevice::ReadOnly))
        return LoadingFailed(absPath);
    // Reading one byte past the bound detects an oversized file without reading it whole: with
    // maxBytes 1000 and a 5000-byte file, 1001 bytes are read and the size check fails.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return LoadingFailed(absPath);
    if (bytes.size() > maxBytes)
        return QStringLiteral("\"%1\" is larger than %2 bytes.").arg(absPath).arg(maxBytes);
    // Parsing the read bytes, rather than the file by path, ensures the document never holds more
    // than the bound.
    if (doc.Parse(bytes.constData(), static_cast<std::size_t>(bytes.size())) !=
        tinyxml2::XML_SUCCESS)
        return LoadingFailed(absPath);
    return {};
}

QString LoadingFailed(const QString& what) {
    return QStringLiteral("loading \"%1\" failed.").arg(what);
}

// On any error, crc is left unchanged.
QString ReadCrcAttribute(const tinyxml2::XMLElement& element, quint32& crc) {
    const char* text = element.Attribute("crc");
    if (text == nullptr)
        return QStringLiteral("Attribute crc");
    const QString crcText = QString::fromLatin1(text);
    const std::optional<quint32> parsed = ParseListCrc(crcText);
    if (!parsed)
        return QStringLiteral("QString::toUInt \"%1\" failed.").arg(crcText);
    crc = *parsed;
    return {};
}

} // namespace lists
