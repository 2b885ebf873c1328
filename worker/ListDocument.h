#pragma once

#include <QString>

namespace tinyxml2 {
class XMLDocument;
}

namespace lists {

// Reads a whole publisher list (UTF-8 XML) into doc; false when the file is
// missing, empty or not well-formed.
bool LoadListDocument(const QString& absPath, tinyxml2::XMLDocument& doc);

// The readers' "loading" error text for what could not be loaded or found.
QString LoadingFailed(const QString& what);

} // namespace lists
