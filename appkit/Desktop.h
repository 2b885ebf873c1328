#pragma once

#include <QString>
#include <QUrl>

namespace appkit {

// Opens a web address in the desktop's browser (QDesktopServices::openUrl).
// Only http and https URLs go there; anything else is refused and logged.
// Returns true when the desktop took the URL.
bool OpenOnDesktop(const QUrl& url);

// Opens `folder` in the desktop's file manager. Returns true when the
// desktop took it.
bool OpenFolderOnDesktop(const QString& folder);

} // namespace appkit
