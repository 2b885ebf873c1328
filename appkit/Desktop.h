#pragma once

#include <QString>
#include <QUrl>

namespace appkit {

// Opens a web address in the desktop's browser (QDesktopServices::openUrl).
// Only http and https URLs go there; anything else is refused and logged.
// Returns true when the desktop took the URL.
//
// The elevated copy (platform::IsElevatedCopy) hands nothing to the desktop:
// the browser or file manager would run as root on the player's display.
// There every call is refused and logged.
bool OpenOnDesktop(const QUrl& url);

// Opens `folder` in the desktop's file manager, under the same rule for the
// elevated copy. Returns true when the desktop took it.
bool OpenFolderOnDesktop(const QString& folder);

} // namespace appkit
