// The launcher window's hidden operator tools: the admin flag, the three
// views and the torrent settings requests (Ctrl+Shift+Alt+A, Ctrl+L, Ctrl+T,
// Ctrl+P, Ctrl+F1, Ctrl+F2) and the error test (Ctrl+E).
#include "launcherapp/LauncherWindow.h"

#include <QTextEdit>

// -- operator tools ---------------------------------------------------------

bool ovlauncher::ToggleView(QWidget* view) {
    view->setVisible(view->isHidden());
    return view->isVisible();
}

void ovlauncher::errorTest() {
    Error(QStringLiteral("Test!"));
}

void ovlauncher::toggleAdmin() {
    m_admin = true;
}

void ovlauncher::toggleLogger() {
    if (m_admin)
        ToggleView(ui.textEditLogger);
}

void ovlauncher::toggleTorrentInfo() {
    if (m_admin)
        m_worker.SetTorrentInfoView(ToggleView(ui.textEditLogger_2));
}

void ovlauncher::toggleTorrentPeer() {
    if (m_admin)
        m_worker.SetTorrentPeerView(ToggleView(ui.peer_logger));
}

void ovlauncher::saveTorrentSettings() {
    if (m_admin)
        m_worker.SetSaveTorrentSettings(true);
}

void ovlauncher::loadTorrentSettings() {
    if (m_admin)
        m_worker.SetLoadTorrentSettings(true);
}
