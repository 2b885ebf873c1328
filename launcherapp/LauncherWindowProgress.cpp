// The launcher window's display of the worker's progress: bars, counts,
// speed and labels.
#include "launcherapp/LauncherWindow.h"

#include "launcherapp/ProgressTexts.h"
#include "worker/MessageTable.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

// -- progress ---------------------------------------------------------------

void ovlauncher::SetDownloadRate(float rate) {
    // The same text goes to the label and its shadow so both layers always match.
    const progress_texts::RateDisplay shown = progress_texts::ShowRate(rate);
    ui.lb_downloadrate_shadow->setText(shown.percent);
    ui.lb_downloadrate->setText(shown.percent);
    // The range is set on every call, so the bar always uses the 0..kBarMaximum scale that
    // barValue is computed on; for example, 0.5 gives 500000.
    ui.pb_download->setRange(0, progress_texts::kBarMaximum);
    ui.pb_download->setValue(shown.barValue);
}

void ovlauncher::SetTotalRate(float rate) {
    const progress_texts::RateDisplay shown = progress_texts::ShowRate(rate);
    ui.pb_total->setRange(0, progress_texts::kBarMaximum);
    ui.pb_total->setValue(shown.barValue);
    ui.lb_totalrate_shadow->setText(shown.percent);
    ui.lb_totalrate->setText(shown.percent);
}

void ovlauncher::SetCountLabel(const QString& text) {
    // Appends the speed last stored by SetBpsText, so a new speed appears in the count only at the
    // next count update.
    const QString label = progress_texts::CountLabel(text, m_speedText);
    ui.lb_count->setText(label);
    ui.lb_count_shadow->setText(label);
}

void ovlauncher::SetBpsText(const QString& text) {
    ui.lb_speed->setText(text);
    // Kept for SetCountLabel; an empty text drops the " (speed)" suffix.
    m_speedText = text;
}

void ovlauncher::DownloadProgress(float rate) {
    SetDownloadRate(rate);
}

void ovlauncher::DownloadProgress(int value, int max) {
    // Widened to qint64 so it goes through the byte overload's zero-total guard.
    DownloadProgress(static_cast<qint64>(value), static_cast<qint64>(max));
}

void ovlauncher::DownloadProgress(qint64 bytesRead, qint64 totalBytes) {
    // A zero total shows 0% rather than dividing by zero. The division is done in double so large
    // byte counts keep precision: 3 GiB of 4 GiB gives 0.75.
    SetDownloadRate(totalBytes == 0 ? 0.0f
                                    : static_cast<float>(static_cast<double>(bytesRead) /
                                                         static_cast<double>(totalBytes)));
}

void ovlauncher::DownloadLabel(QString label) {
    ui.lb_prg1->setText(label);
    ui.lb_prg1_shadow->setText(label);
}

void ovlauncher::CountProgress(float rate) {
    SetTotalRate(rate);
}

void ovlauncher::CountProgress(int value, int max) {
    // Same zero guard as the byte overload: a max of 0 shows an empty bar.
    SetTotalRate(max == 0
                     ? 0.0f
                     : static_cast<float>(static_cast<double>(value) / static_cast<double>(max)));
}

void ovlauncher::CountText(int value, int max) {
    SetCountLabel(progress_texts::CountText(value, max));
}

void ovlauncher::MessageLabel(QString msg) {
    ui.lb_msg->setText(msg);
    ui.lb_msg_shadow->setText(msg);
}

void ovlauncher::Bps(qint64 bytePerSec) {
    SetBpsText(progress_texts::FormatBps(bytePerSec));
}

void ovlauncher::Bps(QString bps) {
    SetBpsText(bps);
}

void ovlauncher::SetTorrentInfo(QString info) {
    // Text is written only while the logger is visible; updates that arrive while it is hidden are
    // dropped, not queued.
    if (ui.textEditLogger_2->isVisible())
        ui.textEditLogger_2->setPlainText(info);
}

void ovlauncher::SetTorrentPeer(QString info) {
    if (ui.peer_logger->isVisible())
        ui.peer_logger->setPlainText(info);
}

void ovlauncher::GameReady() {
    MessageLabel(GetMessageText(60));
    // Passing 1.0 fills both bars to exactly 100%, bypassing the 99% hold in ShowRate.
    SetDownloadRate(1.0f);
    SetTotalRate(1.0f);
    SetCountLabel(QString());
    SetBpsText(QString());
    DownloadLabel(GetMessageText(11));
    ui.bt_start->setEnabled(true);
    ui.bt_filecheck->setEnabled(true);
    Log(tr("[SetGameReady]"));
}
