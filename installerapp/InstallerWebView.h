#pragma once

#include "appkit/WebView.h"

// The installer's web view: every clicked link of the installer page is
// handed to the window (linkClicked) and never followed in the view.
class InstallerWebView : public appkit::WebView {
    Q_OBJECT
public:
    explicit InstallerWebView(QWidget* parent = nullptr)
        : appkit::WebView(appkit::LinkPolicy::AllLinksToDesktop, parent) {}
};
