#pragma once

#include <QString>
#include <QUrl>

namespace appkit {

// Settings fixed in the build. Test and demo builds take each from the
// environment variable of the same name when it is set and not empty:
// TAVRO_LAUNCH_TOKEN, TAVRO_AD_PAGE_URL, TAVRO_INSTALLER_PAGE_URL.

// The launch token (see appkit/LaunchToken.h).
QString LaunchToken();

// Base of the launcher's advertising pages; a page is this followed by
// "?event=" and its number.
QString AdvertisingPageBaseUrl();
// The advertising page with the number `event`.
QUrl AdvertisingPageUrl(const QString& event);

// Base of the installer page host, without a final "/".
QString InstallerPageBaseUrl();
// The installer page: the base followed by "/tavro2/launcher/downloader/downloader.html".
QUrl InstallerPageUrl();

} // namespace appkit
