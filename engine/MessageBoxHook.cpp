/*
 * Keeps one process-wide hook behind a mutex; function-local statics create both on first use.
 */
#include "engine/MessageBoxHook.h"

#include <QDebug>

#include <mutex>

namespace engine {

namespace {

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    const std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

void ShowMessageBox(const QString& caption, const QString& text) {
    MessageBoxHook hook;
    {
        const std::lock_guard lock(HookMutex());
        // The hook is copied under the lock and called outside it, so a hook that installs another
        // hook or waits on the GUI thread does not hold the mutex.
        hook = Hook();
    }
    if (hook)
        hook(caption, text);
    else
        qWarning().noquote() << "[" + caption + "]" << text;
}

} // namespace engine
