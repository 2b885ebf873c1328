/*
 * Wraps dlopen, dlsym and dlclose around a single handle, recording the reason for the latest
 * failure in error_.
 */
#include "engine/ModuleLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace engine {

bool ModuleLibrary::Load(const QString& path) {
    Unload();
    error_.clear();
    if (!QFileInfo(path).isAbsolute()) {
        error_ = QStringLiteral("%1: not an absolute path").arg(path);
        return false;
    }
    // RTLD_NOW resolves every symbol during the load, so an unresolved dependency fails here
    // rather than at a later call. RTLD_LOCAL keeps the module's symbols out of the global lookup.
    handle_ = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        error_ =
            reason ? QString::fromLocal8Bit(reason) : path + QStringLiteral(": cannot be loaded");
        return false;
    }
    return true;
}

void ModuleLibrary::Unload() {
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
}

void* ModuleLibrary::Symbol(const char* name) {
    if (handle_ == nullptr)
        return nullptr;
    ::dlerror();
    // dlerror is cleared just before, so a message read after a null result belongs to this
    // lookup.
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr) {
        const char* reason = ::dlerror();
        error_ = reason ? QString::fromLocal8Bit(reason) : QString::fromLatin1(name);
    }
    return symbol;
}

} // namespace engine
