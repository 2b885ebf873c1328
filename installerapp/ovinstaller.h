#pragma once

#include "appkit/MessageBoxes.h"
#include "appkit/WindowDrag.h"
#include "ui_ovinstaller.h"
#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

// The installer's window: the installer page, the install folder, one
// progress bar, pause and continue, and the game start. It owns the patch
// worker, turns the worker's queued signals into widget updates and boxes,
// answers the worker's questions and, at the end, starts the game client or
// the mini downloader.
class ovinstaller : public QMainWindow {
    Q_OBJECT

public:
    // Makes the window's worker from its wait record and its parent object;
    // tests put a worker of their own in place of the patch worker.
    using WorkerFactory = std::function<std::unique_ptr<LauncherThread>(ReplyWait*, QObject*)>;

    explicit ovinstaller(QWidget* parent = nullptr, Qt::WindowFlags flags = {},
                         const WorkerFactory& makeWorker = {});
    ~ovinstaller() override;

    // The folder the worker patches (the program's folder once StartPatch ran).
    QDir InstallFolder() const { return m_installFolder; }
    const QIcon& Icon() const { return m_icon; }
    LauncherThread& Worker() { return *m_worker; }

    // Every box of the window goes through `boxes` (the real ones by default).
    void SetMessageBoxes(std::unique_ptr<appkit::MessageBoxes> boxes);
    appkit::MessageBoxes& Boxes() { return *m_boxes; }

public slots:
    void LinkClickedSlot(QUrl url);
    void UrlChanged(QUrl url);
    void Close();
    void SetInstall();
    void StartInstall();
    void StartPatch(QDir dir);
    void PausePatch();
    void ContinuePatch();
    void ChangeInstallPath();
    void OpenInstallPath();
    void Abort();
    void GameReady();
    void QuestionFullPatch();
    void ExecuteGame();
    void ExecMiniLauncher();
    void SetMessageLabel(QString text);
    void SetProgress(float rate);
    void SetBps(QString text);
    void SetBps(qint64 bytesPerSecond);
    void Log(QString text);
    void Trace(QString text);
    void Error(QString detail);
    void Critical(QString text, QString info);
    void ShowMessageBox(quint32 kind, QString detail);
    void ProgressAnimartion();
    void WarningDiskFreeSpace(double needSize);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs `step` once the worker has ended: at once when it is not running,
    // otherwise when its thread has finished. The window stays responsive.
    void AfterWorker(std::function<void()> step);
    void ShowPatchingState();
    appkit::BoxAnswer RunBox(appkit::BoxRequest request);
    // Starts `program` detached; when it cannot be started, a box names it
    // (`name`) with the system's reason, and the answer is false.
    bool StartOrTell(const QString& program, const QStringList& arguments, const QString& name);

    Ui::ovinstallerClass ui;
    ReplyWait m_wait;
    std::unique_ptr<LauncherThread> m_worker;
    appkit::WindowDrag m_drag;
    QFile m_traceFile;
    QDir m_installFolder{QString()};
    QIcon m_icon;
    QTimer m_animation{this};
    std::function<void()> m_afterWorker;
    std::unique_ptr<appkit::MessageBoxes> m_boxes;
};
