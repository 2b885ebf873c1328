#include "appkit/WebEngineModule.h"

#include "appkit/AppkitLog.h"
#include "appkit/WebEngineModuleEntry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace appkit {

namespace {

// The module's entry, or null with the reason logged.
WebEngineEntry LoadEntry() {
    const QString path = WebEngineModule::Path();
    QLibrary library(path);
    if (!library.load()) {
        qCCritical(lcAppkit) << "the web page cannot be shown: the module" << path
                             << "cannot be loaded:" << library.errorString();
        return nullptr;
    }
    const auto entry = reinterpret_cast<WebEngineEntry>(library.resolve(kWebEngineEntryName));
    if (entry == nullptr)
        qCCritical(lcAppkit) << "the web page cannot be shown: the module" << path << "has no entry"
                             << kWebEngineEntryName;
    // The library stays loaded: QLibrary unloads only when asked to.
    return entry;
}

} // namespace

QString WebEngineModule::Path() {
    const QString beside =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kFileName);
#ifdef TAVRO_WEB_ENGINE_MODULE_BUILT
    if (!QFileInfo::exists(beside))
        return QStringLiteral(TAVRO_WEB_ENGINE_MODULE_BUILT);
#endif
    return beside;
}

QWidget* WebEngineModule::MakeView(LinkPolicy policy, QWidget* parent) {
    static const WebEngineEntry entry = LoadEntry();
    return entry != nullptr ? entry(static_cast<int>(policy), parent) : nullptr;
}

} // namespace appkit
