#pragma once

#include <QUrl>

namespace appkit {

// Opens a web address in the desktop's browser (QDesktopServices::openUrl).
// Only http and https URLs go there; anything else is refused and logged.
// Returns true when the desktop took the URL.
bool OpenOnDesktop(const QUrl& url);

} // namespace appkit
