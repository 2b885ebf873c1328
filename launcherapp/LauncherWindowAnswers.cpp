// The launcher window's answers to its worker: the boxes of its questions,
// its errors, and the log and trace lines.
#include "launcherapp/LauncherWindow.h"

#include "appkit/Desktop.h"
#include "appkit/MessageBoxes.h"
#include "launcherapp/ProgressTexts.h"
#include "worker/MessageTable.h"

#include <QDateTime>
#include <QTextEdit>

namespace {

QString Message(unsigned id) {
    return GetMessageText(id);
}

} // namespace

// -- the worker's questions and errors --------------------------------------

void ovlauncher::ShowMessageBox(quint32 idx, QString detail) {
    // The reply stays 0 for id 53 and for any id that has no box here; only the box for id 33
    // changes it.
    quint32 reply = 0;
    if (idx == 53) {
        m_boxes.Show(appkit::MakeBox(this, QMessageBox::Critical, Message(3),
                                     Message(52) + detail + Message(53),
                                     {appkit::BoxButton::Action(Message(4))}));
    } else if (idx == 33) {
        const appkit::BoxAnswer answer = m_boxes.Show(
            appkit::MakeBox(nullptr, QMessageBox::Warning, QStringLiteral("OV Launcher"),
                            QStringLiteral("\"%1\" %2").arg(detail, Message(33)),
                            {appkit::BoxButton::Standard(QMessageBox::Retry),
                             appkit::BoxButton::Standard(QMessageBox::Abort)}));
        // The worker gets the numeric value of the chosen standard button, Retry or Abort.
        reply = static_cast<quint32>(answer.standard);
    }
    // The worker is woken on every path, including ids that show no box.
    m_wait.WakeWorker(reply);
}

void ovlauncher::WarningDiskFreeSpace(double need) {
    appkit::BoxRequest box = appkit::MakeBox(
        nullptr, QMessageBox::Warning, Message(2),
        Message(42).arg(progress_texts::DiskNeedText(need), 0, QLatin1Char(' ')),
        {appkit::BoxButton::Action(Message(4)), appkit::BoxButton::Action(Message(6))});
    box.windowIcon = m_icon;
    box.informativeText = Message(43);
    const appkit::BoxAnswer answer = m_boxes.Show(box);
    // The worker is woken with 0 whatever the answer, and before StopWorker runs.
    m_wait.WakeWorker(0);
    // The second button, index 1, stops the worker and closes the window; the first lets the run
    // go on.
    if (answer.index == 1) {
        StopWorker();
        close();
    }
}

void ovlauncher::Error(QString log) {
    appkit::BoxRequest box = appkit::MakeBox(this, QMessageBox::Question, Message(3), Message(26),
                                             {appkit::BoxButton::Action(Message(4))});
    box.informativeText = Message(27);
    box.detailedText = log;
    m_boxes.Show(box);
    // The window closes once the box is dismissed.
    close();
}

void ovlauncher::Critical(QString text, QString info) {
    appkit::BoxRequest box = appkit::MakeBox(this, QMessageBox::Critical, Message(3), text,
                                             {appkit::BoxButton::Action(Message(4))});
    box.informativeText = info;
    m_boxes.Show(box);
    close();
}

// -- logs -------------------------------------------------------------------

void ovlauncher::Log(QString log) {
    // While the view is hidden, Log lines are dropped; Trace lines always reach it.
    if (ui.textEditLogger->isVisible())
        ui.textEditLogger->append(log);
}

void ovlauncher::Trace(QString log) {
    // The view keeps only the latest kLoggerLines lines.
    ui.textEditLogger->append(log);
    const QDateTime now = QDateTime::currentDateTime();
    // If the clock gives no valid time, the line is written without its stamp.
    const QString line =
        now.isValid() ? now.toString(QStringLiteral("[yyyy/MM/dd hh:mm:ss] ")) + log : log;
    // The file is opened and closed for each line; if opening fails, the line has still reached
    // the view.
    if (!m_traceFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    m_traceFile.write(line.toUtf8() + '\n');
    m_traceFile.flush();
    m_traceFile.close();
}

void ovlauncher::LinkClickedSlot(QUrl url) {
    // Empty or invalid URLs are ignored.
    if (!url.isEmpty() && url.isValid())
        appkit::OpenOnDesktop(url);
}
