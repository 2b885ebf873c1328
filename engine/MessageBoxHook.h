#pragma once

#include <QString>

#include <functional>

namespace engine {

// Shows a message box of the engine binding: caption and text, OK only.
// The binding runs on the worker thread, which never builds a widget, so
// the window installs a hook that hands the box to the GUI thread. The
// hook is called on the thread that raises the box.
using MessageBoxHook = std::function<void(const QString& caption, const QString& text)>;

// Installs the hook; an empty hook restores the default, which logs the box.
void SetMessageBoxHook(MessageBoxHook hook);

// Raises a box through the installed hook.
void ShowMessageBox(const QString& caption, const QString& text);

} // namespace engine
