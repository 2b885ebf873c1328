/*
 * Checks RouteNavigation and IsWebUrl, which decide where a navigation in the web view goes. A
 * table pairs a policy, the page now shown, the target address and whether the player clicked with
 * the expected route. One test walks the table and labels each failure with the row's text. The
 * rows show that clicked web links leave for the desktop under both policies, except same-site
 * links under ExternalLinksToDesktop. Unclicked web loads stay in the view. Every other target is
 * refused, except an unclicked about:blank, which stays in the view.
 */
#include "appkit/LinkPolicy.h"

#include <gtest/gtest.h>

namespace {

using appkit::LinkPolicy;
using appkit::LinkRoute;

// One row of the table. `what` names the row in failure output, and `clicked` separates a link the
// player followed from a load started without a click.
struct Case {
    const char* what;
    LinkPolicy policy;
    const char* current;
    const char* target;
    bool clicked;
    LinkRoute route;
};

constexpr LinkPolicy kAll = LinkPolicy::AllLinksToDesktop;
constexpr LinkPolicy kExternal = LinkPolicy::ExternalLinksToDesktop;
// In the launcher rows, a target counts as the same site only when scheme, host and port all match
// this page's. A written port 80 equals an omitted http port.
constexpr const char* kPage = "http://127.0.0.1:18080/ad/event.html?event=1";

// about:blank stays in the view only when not clicked; clicked, it is refused. With about:blank as
// the current page, any clicked web link counts as leaving the site.
const Case kCases[] = {
    // The installer: every clicked web link goes to the desktop.
    {"installer, same site", kAll, kPage, "http://127.0.0.1:18080/other.html", true,
     LinkRoute::Desktop},
    {"installer, other site", kAll, kPage, "https://example.com/", true, LinkRoute::Desktop},
    {"installer, page loaded by the window", kAll, "about:blank", kPage, false, LinkRoute::InView},
    // The launcher: only links that leave the site go to the desktop.
    {"launcher, same site", kExternal, kPage, "http://127.0.0.1:18080/b.html", true,
     LinkRoute::InView},
    {"launcher, same site, default port", kExternal, "http://host/a", "http://host:80/b", true,
     LinkRoute::InView},
    {"launcher, other port", kExternal, kPage, "http://127.0.0.1:18081/b.html", true,
     LinkRoute::Desktop},
    {"launcher, other host", kExternal, kPage, "https://example.com/x", true, LinkRoute::Desktop},
    {"launcher, http to https of the same host", kExternal, "http://host/a", "https://host/a", true,
     LinkRoute::Desktop},
    {"launcher, from the blank page", kExternal, "about:blank", "http://127.0.0.1:18080/", true,
     LinkRoute::Desktop},
    {"launcher, redirect to another site", kExternal, kPage, "https://example.com/", false,
     LinkRoute::InView},
    // Other schemes never go anywhere, clicked or not.
    {"file link", kExternal, kPage, "file:///etc/passwd", true, LinkRoute::Refused},
    {"file load", kAll, kPage, "file:///etc/passwd", false, LinkRoute::Refused},
    {"javascript link", kAll, kPage, "javascript:alert(1)", true, LinkRoute::Refused},
    {"mail link", kExternal, kPage, "mailto:a@example.com", true, LinkRoute::Refused},
    {"ftp link", kAll, kPage, "ftp://example.com/", true, LinkRoute::Refused},
    {"data load", kExternal, kPage, "data:text/html,<b>x</b>", false, LinkRoute::Refused},
    {"custom scheme", kAll, kPage, "steam://run/1", true, LinkRoute::Refused},
    {"qrc resource", kExternal, kPage, "qrc:/ovlauncher/Resources/div.png", false,
     LinkRoute::Refused},
    {"http without host", kAll, kPage, "http:///x", true, LinkRoute::Refused},
    {"blank page clicked", kAll, kPage, "about:blank", true, LinkRoute::Refused},
    {"other about page", kExternal, kPage, "about:config", false, LinkRoute::Refused},
    {"blank page by the window", kExternal, kPage, "about:blank", false, LinkRoute::InView},
};

TEST(LinkPolicy, RoutesEachNavigation) {
    for (const Case& c : kCases) {
        // EXPECT_EQ rather than ASSERT keeps the loop going, so one run reports every failing row,
        // each tagged with its `what`.
        EXPECT_EQ(appkit::RouteNavigation(c.policy, QUrl(QString::fromUtf8(c.current)),
                                          QUrl(QString::fromUtf8(c.target)), c.clicked),
                  c.route)
            << c.what;
    }
}

TEST(LinkPolicy, WebUrlsAreHttpAndHttpsWithAHost) {
    EXPECT_TRUE(appkit::IsWebUrl(QUrl("http://127.0.0.1/")));
    // The scheme check ignores letter case. An address with a fitting scheme but no host, like
    // "http:", is no web URL, and neither is an empty QUrl.
    EXPECT_TRUE(appkit::IsWebUrl(QUrl("HTTPS://Example.com/")));
    EXPECT_FALSE(appkit::IsWebUrl(QUrl("file:///tmp/x")));
    EXPECT_FALSE(appkit::IsWebUrl(QUrl("http:")));
    EXPECT_FALSE(appkit::IsWebUrl(QUrl()));
}

} // namespace
