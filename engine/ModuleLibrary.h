#pragma once

#include <QString>

namespace engine {

// One reference to a shared library loaded by its full path.
class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary() { Unload(); }
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Loads `path`, which must be absolute: a bare name would let the
    // system search other folders. False with the reason in ErrorText().
    bool Load(const QString& path);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }

    // The exported symbol, or null (with the reason in ErrorText()).
    void* Symbol(const char* name);
    const QString& ErrorText() const { return error_; }

private:
    void* handle_ = nullptr;
    QString error_;
};

} // namespace engine
