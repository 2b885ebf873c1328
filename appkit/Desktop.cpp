/*
 * Hands URLs and folders to the desktop through QDesktopServices and logs every failure. Web
 * addresses are first checked with IsWebUrl, while folders go straight through as file URLs.
 */
#include "appkit/Desktop.h"

#include "appkit/AppkitLog.h"
#include "appkit/LinkPolicy.h"

#include <QDesktopServices>

namespace appkit {

namespace {

// Shared by both openers, so a failed hand-over is logged once, with its URL.
bool HandToDesktop(const QUrl& url) {
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcAppkit) << "the desktop could not open" << url.toDisplayString();
        return false;
    }
    return true;
}

} // namespace

bool OpenOnDesktop(const QUrl& url) {
    if (!IsWebUrl(url)) {
        qCWarning(lcAppkit) << "refusing to open" << url.toDisplayString() << "on the desktop";
        return false;
    }
    return HandToDesktop(url);
}

bool OpenFolderOnDesktop(const QString& folder) {
    return HandToDesktop(QUrl::fromLocalFile(folder));
}

} // namespace appkit
