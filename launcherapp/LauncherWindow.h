#pragma once

#include "appkit/WindowDrag.h"
#include "launcherapp/LauncherForm.h"
#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace appkit {
class MessageBoxes;
}

// The launcher's only window: a frameless 783 x 557 window that owns the
// patch worker and its wait record, shows the worker's progress beside the
// advertising page, answers its questions with message boxes, lets the
// player limit the speed, check the files and start the game, and keeps the
// trace file "./ovlauncher_trace.log".
class ovlauncher : public QMainWindow {
    Q_OBJECT

public:
    // Lines the hidden log view keeps; older ones are dropped.
    static constexpr int kLoggerLines = 2000;

    // Every box goes through `boxes`, which must outlive the window.
    explicit ovlauncher(appkit::MessageBoxes& boxes, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = {});
    ~ovlauncher() override;

    // Stores the argument list and picks the advertising page from its
    // "-id" and "-key" values.
    void SetArguments(const QStringList& arguments);
    // Starts the worker in patch mode on the work folder.
    void StartPatch();

    // For tests: the form, the worker and the stored arguments.
    const ovlauncherClass& Form() const { return ui; }
    LauncherThread& Worker() { return m_worker; }
    ReplyWait& Wait() { return m_wait; }
    const QStringList& Arguments() const { return m_arguments; }
    bool IsAdmin() const { return m_admin; }

public slots:
    void DoSetSpeedDown();
    void DoFileCheck();
    void DoConfig();
    void ExcuteGame();
    void Close();
    void SetTorrentInfo(QString info);
    void SetTorrentPeer(QString info);
    void DownloadProgress(float rate);
    void DownloadProgress(int value, int max);
    void DownloadProgress(qint64 bytesRead, qint64 totalBytes);
    void DownloadLabel(QString label);
    void CountProgress(float rate);
    void CountProgress(int value, int max);
    void CountText(int value, int max);
    void MessageLabel(QString msg);
    void Bps(qint64 bytePerSec);
    void Bps(QString bps);
    void GameReady();
    void ExecMiniLauncher();
    void errorTest();
    void toggleAdmin();
    void toggleLogger();
    void toggleTorrentInfo();
    void toggleTorrentPeer();
    void saveTorrentSettings();
    void loadTorrentSettings();
    void WarningDiskFreeSpace(double need);
    void Abort();
    void Log(QString log);
    void Error(QString log);
    void Trace(QString log);
    void Critical(QString text, QString info);
    void ShowMessageBox(quint32 idx, QString detail);
    void LinkClickedSlot(QUrl url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Rearrange();
    void CreateShortcuts();
    void ConnectWorker();
    void PrepareTraceFile();
    void SetDownloadRate(float rate);
    void SetTotalRate(float rate);
    void SetCountLabel(const QString& text);
    void SetBpsText(const QString& text);
    void StopWorker();
    static bool ToggleView(QWidget* view);

    appkit::MessageBoxes& m_boxes;
    ReplyWait m_wait;
    LauncherThread m_worker;
    ovlauncherClass ui;
    QIcon m_icon;
    appkit::WindowDrag m_drag;
    QFile m_traceFile;
    QString m_speedText;
    bool m_admin = false;
    QStringList m_arguments;
};
