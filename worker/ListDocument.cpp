#include "worker/ListDocument.h"

#include <QFile>
#include <tinyxml2.h>

namespace lists {

bool LoadListDocument(const QString& absPath, tinyxml2::XMLDocument& doc) {
    return doc.LoadFile(QFile::encodeName(absPath).constData()) == tinyxml2::XML_SUCCESS;
}

QString LoadingFailed(const QString& what) {
    return QStringLiteral("loading \"%1\" failed.").arg(what);
}

} // namespace lists
