/*
 * Binds one process-wide engine instance. InitCrySystem loads the module by absolute path, calls
 * its create export with a record built for the program form, and takes the system's pak
 * interface; for the launcher it also allocates the shared read buffer. Only after every step
 * succeeds is the binding published in a process-wide atomic, which BoundPak and SharedReadBuffer
 * read for the pak wrappers. Each failure undoes the steps already done, in reverse order.
 */
#include "engine/EngineBinding.h"

#include "engine/MessageBoxHook.h"
#include "pakmodule/EngineExports.h"
#include "pakmodule/ISystem.h"

#include <QDebug>

#include <atomic>
#include <new>

namespace engine {

namespace {

// The one published binding: set last by InitCrySystem and cleared only by the binding it points
// to.
std::atomic<EngineBinding*> boundBinding{nullptr};

const QString kErrorCaption = QStringLiteral("Error");

} // namespace

EngineBinding::EngineBinding(QString moduleFolder, ProgramForm form)
    : moduleFolder_(std::move(moduleFolder)), form_(form) {}

EngineBinding::~EngineBinding() {
    // Destroying a bound binding unpublishes it, so the static accessors never hand out its freed
    // members.
    ReleaseCrySystem();
}

QString EngineBinding::ModulePath() const {
    return moduleFolder_ + QLatin1Char('/') + QLatin1String(kEngineModuleFileName);
}

bool EngineBinding::InitCrySystem() {
    if (module_.IsLoaded())
        return false;
    // Checked before loading, so a refused second binding leaves its module untouched.
    if (boundBinding.load() != nullptr) {
        qWarning() << "the engine is bound already; a second binding is refused";
        return false;
    }
    if (!module_.Load(ModulePath())) {
        ShowMessageBox(kErrorCaption, module_.ErrorText());
        ShowMessageBox(
            kErrorCaption,
            QStringLiteral("Failed to load the %1!").arg(QLatin1String(kEngineModuleFileName)));
        return false;
    }
    auto create =
        reinterpret_cast<CreateSystemInterfaceFn>(module_.Symbol(kCreateSystemInterfaceName));
    if (create == nullptr) {
        ShowMessageBox(kErrorCaption, QLatin1String(kCreateSystemInterfaceName));
        module_.Unload();
        return false;
    }
    const std::vector<unsigned char> record = EngineInitRecord::Build(form_);
    system_ = create(record.data(), record.size());
    if (system_ == nullptr) {
        ShowMessageBox(kErrorCaption, QStringLiteral("ISystem"));
        module_.Unload();
        return false;
    }
    IPak* pak = system_->GetIPak();
    if (pak == nullptr) {
        ShowMessageBox(kErrorCaption, QStringLiteral("GetIPak"));
        system_->Release(1);
        system_ = nullptr;
        module_.Unload();
        return false;
    }
    if (form_ == ProgramForm::Launcher && !sharedBuffer_) {
        sharedBuffer_.reset(new (std::nothrow) unsigned char[kSharedBufferSize]);
        if (!sharedBuffer_) {
            qWarning() << "no memory for the shared pak read buffer";
            system_->Release(1);
            system_ = nullptr;
            module_.Unload();
            return false;
        }
    }
    pak_ = pak;
    // Published last, so wrappers see a pak only once the system, the pak and any launcher buffer
    // all exist.
    boundBinding.store(this);
    return true;
}

void EngineBinding::ReleaseCrySystem() {
    EngineBinding* self = this;
    // Clears the global only if it still points here, so releasing an unbound binding leaves
    // another binding published.
    boundBinding.compare_exchange_strong(self, nullptr);
    pak_ = nullptr;
    if (system_ != nullptr) {
        system_->Release(1);
        system_ = nullptr;
    }
    module_.Unload();
    sharedBuffer_.reset();
}

IPak* EngineBinding::BoundPak() {
    EngineBinding* binding = boundBinding.load();
    return binding ? binding->pak_ : nullptr;
}

unsigned char* EngineBinding::SharedReadBuffer() {
    EngineBinding* binding = boundBinding.load();
    return binding ? binding->sharedBuffer_.get() : nullptr;
}

} // namespace engine
