/*
 * Implements the installer window. The constructor builds the form, connects the worker's signals
 * to the window's slots and starts the progress animation. StartPatch or StartInstall hands a
 * folder to the worker and switches the buttons to the patching state. The worker's signals then
 * update the labels and the bar or open boxes through m_boxes; ShowMessageBox and
 * WarningDiskFreeSpace answer a waiting worker through m_wait. At the end, ExecuteGame and
 * ExecMiniLauncher wait through AfterWorker for the worker thread to end, then start the next
 * program and close; closeEvent aborts a running worker and waits for it.
 */
#include "installerapp/ovinstaller.h"

#include "appkit/BuildSettings.h"
#include "appkit/Desktop.h"
#include "appkit/MiniDownloaderHandOver.h"
#include "appkit/ScriptedMessageBoxes.h"
#include "appkit/StartFailureBox.h"
#include "installerapp/InstallerTexts.h"
#include "platform/DetachedProcess.h"
#include "platform/Registry.h"
#include "tools/imagegen/Images.h"
#include "transfer/TorrentModule.h"
#include "worker/FileUtil.h"
#include "worker/MessageTable.h"
#include "worker/OwnFiles.h"
#include "worker/RunMutex.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringConverter>
#include <QTextStream>

namespace {

// At 333 ms per tick the three animation pictures change about three times a second, so the whole
// cycle repeats about once a second.
constexpr int kAnimationIntervalMs = 333;
// The bar's maximum: SetProgress sets the range 0..649 and scales the shown ratio to it.
constexpr int kProgressWidth = 649;
// Resource paths are this prefix plus a file name, as in the window icons and the animation
// frames.
const QString kResources = QStringLiteral(":/ovinstaller/Resources/");

// Shared by the process: the frame of the progress animation shown next.
int animationFrame = 0;

// Texts come from the shared message table by number.
QString Message(unsigned id) {
    return GetMessageText(id);
}

// Close, QuestionFullPatch and WarningDiskFreeSpace treat an answer index of 0 or 1 as the first
// or second button listed.
appkit::BoxButton Button(unsigned messageId) {
    return appkit::BoxButton::Action(Message(messageId));
}

} // namespace

// m_wait is declared before m_worker, so it exists when the worker receives its address, and the
// worker is destroyed before it. With no factory, the patch worker itself is made.
ovinstaller::ovinstaller(QWidget* parent, Qt::WindowFlags flags, const WorkerFactory& makeWorker)
    : QMainWindow(parent, flags),
      m_worker(makeWorker ? makeWorker(&m_wait, this)
                          : std::make_unique<LauncherThread>(&m_wait, this)),
      m_boxes(appkit::MakeMessageBoxes()) {
    TavroInitInstallerImages();
    ui.setupUi(this);
    // With a translucent background, the parts of the frameless window that the form does not
    // paint stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // The frame image covers the whole window; clicks go to what lies under it.
    ui.frame->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(ui.bt_mini, &QPushButton::clicked, this, &QWidget::showMinimized);
    // The small close button goes through Close as well, so a running worker still brings up the
    // question first.
    connect(ui.bt_miniclose, &QPushButton::clicked, this, &ovinstaller::Close);

    ui.webView->setContextMenuPolicy(Qt::NoContextMenu);
    connect(ui.webView, &InstallerWebView::linkClicked, this, &ovinstaller::LinkClickedSlot);
    ui.webView->load(appkit::InstallerPageUrl());
    ui.webView->show();

    // At first only install and cancel show; ShowPatchingState, PausePatch, ContinuePatch and
    // GameReady swap the buttons from here.
    ui.bt_start->hide();
    ui.bt_pause->hide();
    ui.bt_close->hide();
    ui.bt_continue->hide();
    ui.bt_install->show();
    ui.bt_cancel->show();

    connect(ui.bt_opendir, &QPushButton::clicked, this, &ovinstaller::OpenInstallPath);
    connect(ui.bt_changedir, &QPushButton::clicked, this, &ovinstaller::ChangeInstallPath);
    connect(ui.bt_install, &QPushButton::clicked, this, &ovinstaller::StartInstall);
    connect(ui.bt_continue, &QPushButton::clicked, this, &ovinstaller::ContinuePatch);
    connect(ui.bt_pause, &QPushButton::clicked, this, &ovinstaller::PausePatch);
    connect(ui.bt_cancel, &QPushButton::clicked, this, &ovinstaller::Close);
    connect(ui.bt_close, &QPushButton::clicked, this, &ovinstaller::Close);
    connect(ui.bt_start, &QPushButton::clicked, this, &ovinstaller::ExecuteGame);

    ui.lb_info->setText(QString());
    ui.lb_bps->setText(QString());
    // This puts "0%" in both percent labels and sets the bar's range before the worker reports
    // anything.
    SetProgress(0.0f);

    // The folder comes from own_files::Path, so main has to call KeepInPlayersFolder before
    // building the window for the trace to land in the player's folder.
    m_traceFile.setFileName(own_files::Path(QStringLiteral("ovinstaller_trace.log")));
    // An existing trace keeps its lines; only a missing one is created, empty.
    if (!m_traceFile.exists()) {
        // A trace file that cannot be made is not reported: each line tries again.
        if (m_traceFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            m_traceFile.close();
    }

    LauncherThread* worker = m_worker.get();
    // The worker emits from its own thread, so with the default connection type these slots run
    // queued on the window's thread.
    connect(worker, &LauncherThread::SigLog, this, &ovinstaller::Log);
    connect(worker, &LauncherThread::SigTrace, this, &ovinstaller::Trace);
    connect(worker, &LauncherThread::SigError, this, &ovinstaller::Error);
    connect(worker, &LauncherThread::SigCritical, this, &ovinstaller::Critical);
    // qOverload picks one overload out of the worker's overloaded signals and the window's two
    // SetBps slots: float progress, and qint64 or QString speed.
    connect(worker, qOverload<float>(&LauncherThread::SigCountProgress), this,
            &ovinstaller::SetProgress);
    connect(worker, qOverload<qint64>(&LauncherThread::SigBps), this,
            qOverload<qint64>(&ovinstaller::SetBps));
    connect(worker, qOverload<QString>(&LauncherThread::SigBps), this,
            qOverload<QString>(&ovinstaller::SetBps));
    connect(worker, &LauncherThread::SigGameReady, this, &ovinstaller::GameReady);
    connect(worker, &LauncherThread::SigMessageLabel, this, &ovinstaller::SetMessageLabel);
    connect(worker, &LauncherThread::SigExecMiniLauncher, this, &ovinstaller::ExecMiniLauncher);
    connect(worker, &LauncherThread::SigShowMessageBox, this, &ovinstaller::ShowMessageBox);
    connect(worker, &LauncherThread::SigWarningDiskFreeSpace, this,
            &ovinstaller::WarningDiskFreeSpace);
    // std::exchange empties m_afterWorker before the step runs, so a step runs at most once, and a
    // step that sets a new one is not wiped out afterwards.
    connect(worker, &QThread::finished, this, [this] {
        if (std::function<void()> step = std::exchange(m_afterWorker, {}))
            step();
    });

    m_icon = QIcon(kResources + QStringLiteral("Tavro2.ico"));
    m_icon.addFile(kResources + QStringLiteral("tavro2_icon_32.png"), QSize(), QIcon::Normal,
                   QIcon::Off);
    m_icon.addFile(kResources + QStringLiteral("tavro2_icon_16.png"), QSize(), QIcon::Normal,
                   QIcon::Off);
    setWindowIcon(m_icon);

    connect(&m_animation, &QTimer::timeout, this, &ovinstaller::ProgressAnimartion);
    // The timer runs from construction, but img_prg stays hidden until ShowPatchingState, so the
    // frames change unseen until then.
    m_animation.start(kAnimationIntervalMs);

    ui.img_prg->hide();
    ui.img_vorn_logo->hide();
}

ovinstaller::~ovinstaller() {
    // The pending step is dropped first, so a thread that finishes during the abort does not run a
    // step against a window being destroyed.
    m_afterWorker = {};
    if (m_worker->isRunning())
        m_worker->AbortAndWait();
}

void ovinstaller::SetMessageBoxes(std::unique_ptr<appkit::MessageBoxes> boxes) {
    m_boxes = std::move(boxes);
}

// An empty or invalid URL is dropped; any other is passed to the desktop.
void ovinstaller::LinkClickedSlot(QUrl url) {
    // Only web links leave the window; a page cannot make the desktop open a
    // local file or run a handler for another scheme.
    if (!url.isEmpty() && url.isValid())
        appkit::OpenOnDesktop(url);
}

void ovinstaller::UrlChanged(QUrl) {}

void ovinstaller::Close() {
    // With no worker running, the window closes without asking.
    if (!m_worker->isRunning()) {
        close();
        return;
    }
    // The first button closes the window, and closeEvent then aborts the worker; the second leaves
    // the patch running.
    appkit::BoxRequest box = appkit::MakeBox(this, QMessageBox::Question, Message(2), Message(28),
                                             {Button(4), Button(5)});
    box.informativeText = Message(29);
    if (RunBox(box).index == 0)
        close();
}

void ovinstaller::SetInstall() {
    // "Morvale/TAVRO2" under the root of the home folder's drive.
    const QString root = QDir(QDir::rootPath()).absolutePath();
    // The path is shown with native separators; for a root of "C:/" the text reads
    // "C:\Morvale\TAVRO2".
    ui.textEdit->setPlainText(
        QDir::toNativeSeparators(QDir(root).filePath(QStringLiteral("Morvale/TAVRO2"))));
}

void ovinstaller::StartInstall() {
    // Unlike StartPatch, the typed folder goes to the worker without an existence check.
    m_installFolder = QDir(ui.textEdit->toPlainText());
    m_worker->BeginInstall(m_installFolder);
    ShowPatchingState();
}

void ovinstaller::StartPatch(QDir dir) {
    m_installFolder = dir;
    // The folder is shown before the check, so it is on screen behind the error box.
    ui.textEdit->setPlainText(QDir::toNativeSeparators(dir.absolutePath()));
    if (!dir.exists()) {
        // Error closes the window, so a missing folder ends the installer.
        Error(QStringLiteral("!QDir::exists()"));
        return;
    }
    m_worker->BeginPatch(dir);
    ShowPatchingState();
}

void ovinstaller::ShowPatchingState() {
    // The folder controls are disabled so that the folder can no longer change once the worker has
    // it.
    ui.bt_changedir->setEnabled(false);
    ui.textEdit->setEnabled(false);
    ui.bt_install->hide();
    ui.bt_pause->show();
    ui.img_prg->show();
}

void ovinstaller::PausePatch() {
    // The animation keeps ticking, but hiding img_prg shows the pause; ContinuePatch shows it
    // again.
    m_worker->Pause();
    ui.bt_pause->hide();
    ui.bt_continue->show();
    ui.img_prg->hide();
}

void ovinstaller::ContinuePatch() {
    m_worker->Unpause();
    ui.bt_pause->show();
    ui.bt_continue->hide();
    ui.img_prg->show();
}

void ovinstaller::ChangeInstallPath() {
    // The dialog opens at the current text; a cancelled dialog returns an empty string, which
    // leaves the text unchanged.
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Install"), ui.textEdit->toPlainText());
    if (!folder.isEmpty())
        ui.textEdit->setPlainText(folder);
}

void ovinstaller::OpenInstallPath() {
    const QDir folder(ui.textEdit->toPlainText());
    if (folder.exists())
        appkit::OpenFolderOnDesktop(folder.absolutePath());
}

void ovinstaller::Abort() {
    // close() goes through closeEvent, which aborts a running worker without asking.
    close();
}

void ovinstaller::GameReady() {
    ui.bt_start->show();
    ui.bt_close->show();
    ui.bt_continue->hide();
    ui.bt_pause->hide();
    ui.bt_cancel->hide();
    // 1.0 is the one ratio that shows "100%".
    SetProgress(1.0f);
    ui.lb_bps->setText(QString());
    ui.lb_info->setText(Message(60));

    // A game installed through the installer counts its starts.
    platform::Registry registry;
    // The count grows only where a "KorInstallPath" value exists; a missing "RunCount" reads as 0,
    // so the first start stores 1.
    if (registry.value(QStringLiteral("KorInstallPath")).isValid()) {
        const int count = registry.value(QStringLiteral("RunCount")).toInt();
        registry.setValue(QStringLiteral("RunCount"), count + 1);
        registry.sync();
    }
}

void ovinstaller::QuestionFullPatch() {
    appkit::BoxRequest box = appkit::MakeBox(this, QMessageBox::Warning, Message(2), Message(40),
                                             {Button(4), Button(6)});
    box.windowIcon = m_icon;
    box.informativeText = Message(41);
    // Only the second button stops the worker and closes; the first leaves the patch going.
    if (RunBox(box).index == 1) {
        if (m_worker->isRunning())
            m_worker->AbortAndWait();
        close();
    }
}

void ovinstaller::ExecuteGame() {
    // The button is disabled while the step waits for the worker, so a second click cannot queue a
    // second start; a failed start enables it again.
    ui.bt_start->setEnabled(false);
    // The client starts from the folder the worker patched, once the worker
    // has let go of the game's files and of the BitTorrent session.
    AfterWorker([this] {
        // Found as the worker finds it, in the letter case of the archives.
        const QString client = util::ResolvePathIgnoringCase(
            m_installFolder.absolutePath(), QStringLiteral("Bin32/tavro2main.exe"));
        // The version archives carry no permission bits: the client comes out
        // of them without its execute permission. In a folder the folder
        // writer writes, the writer has made it executable already.
        if (QFile::exists(client))
            QFile::setPermissions(client, QFile::permissions(client) | QFileDevice::ExeOwner |
                                              QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                              QFileDevice::ExeOther);
        if (!StartOrTell(client, {QStringLiteral("ovts")},
                         QStringLiteral("Bin32/tavro2main.exe"))) {
            ui.bt_start->setEnabled(true);
            return;
        }
        // The session and the launcher folder are released only after the client has started; a
        // failed start keeps both and keeps the window open.
        TorrentModule::ReleaseSession();
        m_worker->RemoveLauncherDir();
        close();
    });
}

void ovinstaller::ExecMiniLauncher() {
    // The worker ends right after this signal; the mini downloader takes the
    // run mutex, so it starts once the worker and the installer have let go
    // of it.
    AfterWorker([this] {
        // The run mutex is released before the start, so the mini downloader can take it.
        RunMutex::LetGo();
        // In writer mode the folder writer goes on to the mini downloader,
        // which then asks no password again.
        QString error;
        // Writer() is null when main opened no folder writer, and the mini downloader then starts
        // without one.
        if (appkit::StartMiniDownloader(m_installFolder, {}, m_worker->Writer().get(), &error)) {
            close();
            return;
        }
        Trace(QStringLiteral("cannot start tavro2.exe: %1").arg(error));
        // On failure the box names tavro2.exe and the window stays open.
        RunBox(appkit::StartFailureBox(this, m_icon, QStringLiteral("tavro2.exe"), error));
    });
}

bool ovinstaller::StartOrTell(const QString& program, const QStringList& arguments,
                              const QString& name) {
    QString error;
    // The trace line names the full program path, while the box shows only `name`.
    if (platform::StartDetached(program, arguments, {}, nullptr, &error))
        return true;
    Trace(QStringLiteral("cannot start %1: %2").arg(program, error));
    RunBox(appkit::StartFailureBox(this, m_icon, name, error));
    return false;
}

void ovinstaller::SetMessageLabel(QString text) {
    ui.lb_info->setText(text);
}

void ovinstaller::SetProgress(float rate) {
    // ClampedProgress rounds to whole percent and never reaches 1 before the worker reports
    // exactly 1, so 0.995 shows "99%".
    const float shown = installer::ClampedProgress(rate);
    const QString percent = installer::PercentText(shown);
    ui.lb_progress->setText(percent);
    ui.lb_progress_shadow->setText(percent);
    ui.progressBar->setRange(0, kProgressWidth);
    // The value is truncated: a shown ratio of 0.5 gives 324 of 649.
    ui.progressBar->setValue(static_cast<int>(shown * kProgressWidth));
}

void ovinstaller::SetBps(QString text) {
    ui.lb_bps->setText(text);
}

void ovinstaller::SetBps(qint64 bytesPerSecond) {
    // SpeedText returns an empty string for 0, so a stalled transfer clears the label.
    ui.lb_bps->setText(installer::SpeedText(bytesPerSecond));
}

void ovinstaller::Log(QString) {}

void ovinstaller::Trace(QString text) {
    const QDateTime now = QDateTime::currentDateTime();
    // Each line begins with a "[yyyy/MM/dd HH:mm:ss] " stamp; an invalid clock leaves the text
    // bare.
    const QString line =
        now.isValid() ? now.toString(QStringLiteral("[yyyy/MM/dd HH:mm:ss] ")) + text : text;
    // The file is opened for each line and closed after it, so it is never held open between
    // lines; a line that cannot be written is dropped.
    if (!m_traceFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream stream(&m_traceFile);
    // The stream is set to UTF-8, so non-Latin text in error details survives.
    stream.setEncoding(QStringConverter::Utf8);
    stream << line << '\n';
    stream.flush();
    m_traceFile.close();
}

void ovinstaller::Error(QString detail) {
    // The box closes the window whatever the answer, and the worker detail goes into the box's
    // detailed text.
    appkit::BoxRequest box =
        appkit::MakeBox(this, QMessageBox::Critical, Message(3), Message(26), {Button(4)});
    box.windowIcon = m_icon;
    box.informativeText = Message(27);
    box.detailedText = detail;
    RunBox(box);
    close();
}

void ovinstaller::Critical(QString text, QString info) {
    appkit::BoxRequest box =
        appkit::MakeBox(this, QMessageBox::Critical, Message(3), text, {Button(4)});
    box.windowIcon = m_icon;
    box.informativeText = info;
    RunBox(box);
    close();
}

void ovinstaller::ShowMessageBox(quint32 kind, QString detail) {
    // Kinds other than 53 and 33 open no box and answer 0, and so does kind 53.
    quint32 answer = 0;
    if (kind == 53) {
        RunBox(appkit::MakeBox(this, QMessageBox::Critical, Message(3),
                               Message(52) + detail + Message(53), {Button(4)}));
    } else if (kind == 33) {
        // This box has no parent and its own title, and offers the standard Retry and Abort
        // buttons.
        const appkit::BoxRequest box =
            appkit::MakeBox(nullptr, QMessageBox::Warning, QStringLiteral("OV Launcher"),
                            QStringLiteral("\"%1\" %2").arg(detail, Message(33)),
                            {appkit::BoxButton::Standard(QMessageBox::Retry),
                             appkit::BoxButton::Standard(QMessageBox::Abort)});
        // The worker receives the QMessageBox::StandardButton value of the chosen button, cast to
        // quint32.
        answer = static_cast<quint32>(RunBox(box).standard);
    }
    // Every path wakes the worker, so a worker waiting in m_wait is never left blocked by an
    // unknown kind.
    m_wait.WakeWorker(answer);
}

// animationFrame is shared by the process, so a second window would continue the same cycle.
void ovinstaller::ProgressAnimartion() {
    static const char* const frames[] = {"prg_ani_1.jpg", "prg_ani_2.jpg", "prg_ani_3.jpg"};
    ui.img_prg->setStyleSheet(
        QStringLiteral("image: url(%1%2);").arg(kResources, QLatin1String(frames[animationFrame])));
    // The frame index cycles 0, 1, 2, 0, wrapping at the three pictures.
    animationFrame = (animationFrame + 1) % 3;
}

void ovinstaller::WarningDiskFreeSpace(double needSize) {
    appkit::BoxRequest box =
        appkit::MakeBox(nullptr, QMessageBox::Warning, Message(2),
                        Message(42).arg(installer::DiskSizeText(needSize)), {Button(4), Button(6)});
    box.windowIcon = m_icon;
    box.informativeText = Message(43);
    // Any answer other than the second button lets the waiting worker go on, with 0.
    if (RunBox(box).index != 1) {
        m_wait.WakeWorker(0);
        return;
    }
    // Stopped: the abort flag is set before the waiting worker is released
    // (AbortAndWait answers 0), so it never begins another step.
    if (m_worker->isRunning())
        m_worker->AbortAndWait();
    else
        m_wait.WakeWorker(0);
    close();
}

void ovinstaller::mousePressEvent(QMouseEvent* event) {
    // m_drag moves the frameless window by press, move and release.
    m_drag.Press(*event);
    QWidget::mousePressEvent(event);
}

void ovinstaller::mouseReleaseEvent(QMouseEvent* event) {
    m_drag.Release(*event);
    QWidget::mouseReleaseEvent(event);
}

void ovinstaller::mouseMoveEvent(QMouseEvent* event) {
    m_drag.Move(*this, *event);
    QWidget::mouseMoveEvent(event);
}

void ovinstaller::closeEvent(QCloseEvent* event) {
    // A pending AfterWorker step is dropped, so closing never starts the game or the mini
    // downloader. AbortAndWait blocks the window's thread until the worker has ended.
    m_afterWorker = {};
    if (m_worker->isRunning())
        m_worker->AbortAndWait();
    QWidget::closeEvent(event);
}

void ovinstaller::AfterWorker(std::function<void()> step) {
    // Only one step can wait: a second call before the thread finishes replaces the first.
    if (!m_worker->isRunning()) {
        step();
        return;
    }
    m_afterWorker = std::move(step);
}

appkit::BoxAnswer ovinstaller::RunBox(appkit::BoxRequest request) {
    // All the window's boxes pass through here, so SetMessageBoxes swaps every box at once.
    return m_boxes->Show(request);
}
