#pragma once

#include <QtGlobal>

// The standard buttons a window answers a question with (the values of
// QMessageBox::StandardButton; the worker does not link the widgets).
namespace answer {
inline constexpr quint32 kRetry = 0x00080000;
inline constexpr quint32 kAbort = 0x00040000;
} // namespace answer
