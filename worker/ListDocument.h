#pragma once

#include <QString>

#include <QtGlobal>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace lists {

// Reads a whole publisher list (UTF-8 XML) into doc; false when the file is
// missing, empty or not well-formed.
bool LoadListDocument(const QString& absPath, tinyxml2::XMLDocument& doc);

// Reads a publisher list of at most `maxBytes` bytes into doc, reading no
// more of the file than one byte past that. The error text, empty on
// success: LoadingFailed(absPath) when the file is missing, unreadable, empty
// or not well-formed, ""<absPath>" is larger than <maxBytes> bytes." past the
// bound.
QString LoadBoundedListDocument(const QString& absPath, qint64 maxBytes,
                                tinyxml2::XMLDocument& doc);

// The readers' "loading" error text for what could not be loaded or found.
QString LoadingFailed(const QString& what);

// The "crc" attribute of a launcher or version list entry into crc; the
// error text ("Attribute crc", "QString::toUInt ... failed.") when it is
// missing or no 32-bit hexadecimal number.
QString ReadCrcAttribute(const tinyxml2::XMLElement& element, quint32& crc);

} // namespace lists
