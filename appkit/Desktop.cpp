#include "appkit/Desktop.h"

#include "appkit/AppkitLog.h"
#include "appkit/LinkPolicy.h"

#include <QDesktopServices>

namespace appkit {

bool OpenOnDesktop(const QUrl& url) {
    if (!IsWebUrl(url)) {
        qCWarning(lcAppkit) << "refusing to open" << url.toDisplayString() << "on the desktop";
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcAppkit) << "the desktop could not open" << url.toDisplayString();
        return false;
    }
    return true;
}

} // namespace appkit
