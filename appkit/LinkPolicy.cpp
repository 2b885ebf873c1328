/*
 * Classifies URLs for the web views. IsWebUrl admits only valid http and https addresses that have
 * a host, and IsSameSite compares host and effective port. RouteNavigation combines these with the
 * click flag and the policy to choose a LinkRoute.
 */
#include "appkit/LinkPolicy.h"

namespace appkit {

namespace {

int EffectivePort(const QUrl& url) {
    const QString scheme = url.scheme();
    const int fallback = scheme == QLatin1String("https")  ? 443
                         : scheme == QLatin1String("http") ? 80
                                                           : -1;
    return url.port(fallback);
}

bool IsBlankPage(const QUrl& url) {
    return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank");
}

} // namespace

bool IsWebUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsSameSite(const QUrl& a, const QUrl& b) {
    return IsWebUrl(a) && IsWebUrl(b) && a.host() == b.host() &&
           EffectivePort(a) == EffectivePort(b);
}

LinkRoute RouteNavigation(LinkPolicy policy, const QUrl& current, const QUrl& target,
                          bool clicked) {
    if (!IsWebUrl(target))
        return !clicked && IsBlankPage(target) ? LinkRoute::InView : LinkRoute::Refused;
    // Web loads that were not clicked stay in the view, whatever the policy.
    if (!clicked)
        return LinkRoute::InView;
    switch (policy) {
    case LinkPolicy::AllLinksToDesktop:
        return LinkRoute::Desktop;
    case LinkPolicy::ExternalLinksToDesktop:
        return IsSameSite(current, target) ? LinkRoute::InView : LinkRoute::Desktop;
    }
    // Reached only for a policy value outside the enum's two cases.
    return LinkRoute::Refused;
}

} // namespace appkit
