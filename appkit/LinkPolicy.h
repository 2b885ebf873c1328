#pragma once

#include <QUrl>

namespace appkit {

// Which clicked links of a window's web page leave the page for the desktop's
// browser.
enum class LinkPolicy {
    // Every clicked link goes to the desktop; the view never follows a link.
    AllLinksToDesktop,
    // Links that leave the page's site go to the desktop; links within the
    // site are followed in the view.
    ExternalLinksToDesktop,
};

// Where one navigation of the view goes.
enum class LinkRoute {
    InView,  // the view follows it
    Desktop, // the view stays; the link is handed to the desktop's browser
    Refused, // nobody follows it
};

// True for the schemes that may be shown in the view or on the desktop: http
// and https.
bool IsWebUrl(const QUrl& url);

// True when `a` and `b` name the same site: the same host and the same port
// (the scheme's default when none is given).
bool IsSameSite(const QUrl& a, const QUrl& b);

// The route of a navigation from the page at `current` to `target`.
// `clicked`: the player clicked a link (or a link opened a new window);
// otherwise the window or the page's own loading asked for it. Only http and
// https go anywhere, with one exception: the empty page "about:blank" may be
// loaded into the view when it was not clicked.
LinkRoute RouteNavigation(LinkPolicy policy, const QUrl& current, const QUrl& target, bool clicked);

} // namespace appkit
