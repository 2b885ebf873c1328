/*
 * Finds the web engine module's path and calls its exported entry to make engine views. The entry
 * is looked up on the first MakeView only, and that result, found or null, is kept for the rest of
 * the process.
 */
#include "appkit/WebEngineModule.h"

#include "appkit/AppkitLog.h"
#include "appkit/WebEngineModuleEntry.h"
#include "platform/ProgramModule.h"

namespace appkit {

namespace {

// The module's entry, or null with the reason logged.
WebEngineEntry LoadEntry() {
    QString why;
    // The looked-up symbol is cast to the entry's function type; on a null result, `why` holds the
    // reason.
    const auto entry = reinterpret_cast<WebEngineEntry>(
        platform::ProgramModuleEntry(WebEngineModule::Path(), kWebEngineEntryName, &why));
    if (entry == nullptr)
        qCCritical(lcAppkit) << "the web page cannot be shown:" << why;
    return entry;
}

} // namespace

QString WebEngineModule::Path() {
#ifdef TAVRO_WEB_ENGINE_MODULE_BUILT
    return platform::ProgramModulePath(kFileName, TAVRO_WEB_ENGINE_MODULE_BUILT);
#else
    return platform::ProgramModulePath(kFileName, nullptr);
#endif
}

QWidget* WebEngineModule::MakeView(LinkPolicy policy, QWidget* parent) {
    // As a function-local static, the lookup runs once, so a missing module is logged once and
    // every later call returns null at once.
    static const WebEngineEntry entry = LoadEntry();
    return entry != nullptr ? entry(static_cast<int>(policy), parent) : nullptr;
}

} // namespace appkit
