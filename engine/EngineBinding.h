#pragma once

#include "engine/EngineInitRecord.h"
#include "engine/ModuleLibrary.h"

#include <QString>

#include <cstddef>
#include <memory>

struct IPak;
struct ISystem;

namespace engine {

// The binding to the engine module "pak.dll": the module loaded from a
// folder given by full path (the program's own folder, never the current
// one), the system it creates and the system's pak interface. One binding
// at a time is bound in a process; the pak wrappers (PakWrappers.h) use it.
// Failures raise the boxes of the binding through the message box hook.
//
// Not thread-safe: bind, use and release on one thread at a time (the
// worker thread, and its owner after the worker has ended).
class EngineBinding {
public:
    static constexpr std::size_t kSharedBufferSize = 10485760;

    explicit EngineBinding(QString moduleFolder, ProgramForm form = ProgramForm::Installer);
    ~EngineBinding();
    EngineBinding(const EngineBinding&) = delete;
    EngineBinding& operator=(const EngineBinding&) = delete;

    // Loads the module, creates the system and takes its pak interface.
    // False when this binding is bound already or another one is bound in
    // the process (no box then), or after a failure (box raised, nothing kept).
    bool InitCrySystem();
    // Gives back all of it; nothing happens for what is not held.
    void ReleaseCrySystem();

    bool IsBound() const { return pak_ != nullptr; }
    QString ModulePath() const;
    ISystem* System() const { return system_; }
    IPak* Pak() const { return pak_; }

    // The pak interface of the bound binding of the process; null when none.
    static IPak* BoundPak();
    // The launcher's shared read buffer (kSharedBufferSize bytes) while it is
    // bound; null otherwise and in the installer.
    static unsigned char* SharedReadBuffer();

private:
    QString moduleFolder_;
    ProgramForm form_;
    ModuleLibrary module_;
    ISystem* system_ = nullptr;
    IPak* pak_ = nullptr;
    std::unique_ptr<unsigned char[]> sharedBuffer_;
};

} // namespace engine
