/*
 * Turns the build's fixed settings into Qt strings and URLs. In a test build (TAVRO_TEST_BUILD), a
 * non-empty environment variable of the same name overrides each page base, while the launch token
 * comes from tavro::LaunchToken.
 */
#include "appkit/BuildSettings.h"

#include "appkit/LaunchToken.h"

#include <QtGlobal>

namespace appkit {

namespace {

QString Setting(const char* name, const char* buildValue) {
#ifdef TAVRO_TEST_BUILD
    // An empty variable counts as unset, so the build's value is used.
    const QString fromEnvironment = qEnvironmentVariable(name);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#else
    Q_UNUSED(name);
#endif
    return QString::fromUtf8(buildValue);
}

} // namespace

QString LaunchToken() {
    return QString::fromLatin1(tavro::LaunchToken());
}

QString AdvertisingPageBaseUrl() {
    return Setting("TAVRO_AD_PAGE_URL", TAVRO_AD_PAGE_URL);
}

// `event` is appended as given, so "3" gives the base followed by "?event=3".
QUrl AdvertisingPageUrl(const QString& event) {
    return QUrl(AdvertisingPageBaseUrl() + QStringLiteral("?event=") + event);
}

QString InstallerPageBaseUrl() {
    QString base = Setting("TAVRO_INSTALLER_PAGE_URL", TAVRO_INSTALLER_PAGE_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QUrl InstallerPageUrl() {
    return QUrl(InstallerPageBaseUrl() +
                QStringLiteral("/tavro2/launcher/downloader/downloader.html"));
}

} // namespace appkit
