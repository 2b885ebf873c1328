#include "launcherapp/LauncherWindow.h"

#include "appkit/BuildSettings.h"
#include "appkit/MessageBoxes.h"
#include "appkit/MiniDownloaderHandOver.h"
#include "appkit/StartFailureBox.h"
#include "appkit/WebView.h"
#include "engine/MessageBoxHook.h"
#include "launcherapp/AdvertisingPage.h"
#include "launcherapp/WorkFolder.h"
#include "platform/DetachedProcess.h"
#include "tools/imagegen/Images.h"
#include "transfer/TorrentModule.h"
#include "worker/MessageTable.h"
#include "worker/OwnFiles.h"
#include "worker/RunMutex.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>

namespace {

constexpr char kResources[] = ":/ovlauncher/Resources/";
constexpr char kTraceFileName[] = "ovlauncher_trace.log";

QString Message(unsigned id) {
    return GetMessageText(id);
}

} // namespace

ovlauncher::ovlauncher(appkit::MessageBoxes& boxes, QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), m_boxes(boxes), m_worker(&m_wait, this) {
    TavroInitLauncherImages();
    ui.setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    ui.frame->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(ui.bt_close, &QPushButton::clicked, this, &ovlauncher::Close);
    connect(ui.bt_start, &QPushButton::clicked, this, &ovlauncher::ExcuteGame);
    connect(ui.cb_downspeed, &QCheckBox::stateChanged, this, &ovlauncher::DoSetSpeedDown);
    connect(ui.bt_filecheck, &QPushButton::clicked, this, &ovlauncher::DoFileCheck);
    connect(ui.bt_config, &QPushButton::clicked, this, &ovlauncher::DoConfig);

    ui.bt_start->setEnabled(false);
    ui.bt_filecheck->setEnabled(false);
    Rearrange();

    connect(ui.webView, &appkit::WebView::linkClicked, this, &ovlauncher::LinkClickedSlot);
    ui.webView->load(appkit::AdvertisingPageUrl(QString::fromLatin1(advertising::kDefaultEvent)));
    ui.webView->show();

    CreateShortcuts();
    PrepareTraceFile();
    ConnectWorker();

    // The form's icon, read from "Tavro2.ico" already, with two more sizes.
    const QString resources = QString::fromLatin1(kResources);
    m_icon = windowIcon();
    m_icon.addFile(resources + QStringLiteral("tavro2_icon_32.png"));
    m_icon.addFile(resources + QStringLiteral("tavro2_icon_16.png"));
    setWindowIcon(m_icon);
    ui.img_vron_logo->hide();

    // The engine binding raises its boxes on the worker thread; they are
    // shown on this thread, without holding the worker up.
    engine::SetMessageBoxHook([this](const QString& caption, const QString& text) {
        QMetaObject::invokeMethod(
            this,
            [this, caption, text] {
                m_boxes.Show(appkit::MakeBox(this, QMessageBox::Critical, caption, text,
                                             {appkit::BoxButton::Standard(QMessageBox::Ok)}));
            },
            Qt::QueuedConnection);
    });
}

ovlauncher::~ovlauncher() {
    StopWorker();
    engine::SetMessageBoxHook({});
    TorrentModule::ReleaseSession();
}

void ovlauncher::Rearrange() {
    ui.bt_config->hide();
    ui.div1->hide();
    ui.bt_downspeed->move(ui.bt_filecheck->pos());
    ui.cb_downspeed->move(ui.bt_downspeed->x() - ui.cb_downspeed->width(), ui.cb_downspeed->y());
    ui.bt_filecheck->move(ui.bt_config->pos());
    ui.textEditLogger->move(0, 0);
    ui.textEditLogger_2->move(0, 0);
    ui.peer_logger->move(ui.textEditLogger_2->width(), 0);
    ui.textEditLogger->hide();
    ui.textEditLogger_2->hide();
    ui.peer_logger->hide();
    ui.img_vron_logo->hide();
    // The portal logo lies on the bottom bar: above the frame image, which
    // would hide it, and below everything else.
    ui.img_vron_logo->stackUnder(ui.bt_start);
    // The trace reaches this view whether it is shown or not: it keeps only
    // the latest lines.
    ui.textEditLogger->document()->setMaximumBlockCount(kLoggerLines);
}

void ovlauncher::CreateShortcuts() {
    struct Binding {
        QKeySequence keys;
        void (ovlauncher::*slot)();
    };
    const Binding bindings[] = {
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_A), &ovlauncher::toggleAdmin},
        {QKeySequence(Qt::CTRL | Qt::Key_L), &ovlauncher::toggleLogger},
        {QKeySequence(Qt::CTRL | Qt::Key_T), &ovlauncher::toggleTorrentInfo},
        {QKeySequence(Qt::CTRL | Qt::Key_P), &ovlauncher::toggleTorrentPeer},
        {QKeySequence(Qt::CTRL | Qt::Key_E), &ovlauncher::errorTest},
        {QKeySequence(Qt::CTRL | Qt::Key_F1), &ovlauncher::saveTorrentSettings},
        {QKeySequence(Qt::CTRL | Qt::Key_F2), &ovlauncher::loadTorrentSettings},
        {QKeySequence(Qt::Key_Enter), &ovlauncher::ExcuteGame},
        {QKeySequence(Qt::Key_Return), &ovlauncher::ExcuteGame},
        {QKeySequence(Qt::Key_Escape), &ovlauncher::Close},
    };
    for (const Binding& binding : bindings) {
        auto* shortcut = new QShortcut(binding.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, binding.slot);
    }
}

void ovlauncher::PrepareTraceFile() {
    m_traceFile.setFileName(own_files::Path(QString::fromLatin1(kTraceFileName)));
    if (!m_traceFile.exists()) {
        if (!m_traceFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            Log(tr("%1 파일 열기가 실패하였습니다").arg(m_traceFile.fileName()));
        }
    }
    m_traceFile.close();
}

void ovlauncher::ConnectWorker() {
    LauncherThread* w = &m_worker;
    connect(w, &LauncherThread::SigTorrentInfo, this, &ovlauncher::SetTorrentInfo);
    connect(w, &LauncherThread::SigTorrentPeer, this, &ovlauncher::SetTorrentPeer);
    connect(w, qOverload<float>(&LauncherThread::SigDownloadProgress), this,
            qOverload<float>(&ovlauncher::DownloadProgress));
    connect(w, qOverload<int, int>(&LauncherThread::SigDownloadProgress), this,
            qOverload<int, int>(&ovlauncher::DownloadProgress));
    connect(w, &LauncherThread::SigDownloadLabel, this, &ovlauncher::DownloadLabel);
    connect(w, qOverload<float>(&LauncherThread::SigCountProgress), this,
            qOverload<float>(&ovlauncher::CountProgress));
    connect(w, &LauncherThread::SigCountText, this, &ovlauncher::CountText);
    connect(w, &LauncherThread::SigMessageLabel, this, &ovlauncher::MessageLabel);
    connect(w, qOverload<qint64>(&LauncherThread::SigBps), this,
            qOverload<qint64>(&ovlauncher::Bps));
    connect(w, qOverload<QString>(&LauncherThread::SigBps), this,
            qOverload<QString>(&ovlauncher::Bps));
    connect(w, &LauncherThread::SigGameReady, this, &ovlauncher::GameReady);
    connect(w, &LauncherThread::SigExecMiniLauncher, this, &ovlauncher::ExecMiniLauncher);
    connect(w, &LauncherThread::SigWarningDiskFreeSpace, this, &ovlauncher::WarningDiskFreeSpace);
    connect(w, &LauncherThread::SigLog, this, &ovlauncher::Log);
    connect(w, &LauncherThread::SigError, this, &ovlauncher::Error);
    connect(w, &LauncherThread::SigTrace, this, &ovlauncher::Trace);
    connect(w, &LauncherThread::SigCritical, this, &ovlauncher::Critical);
    connect(w, &LauncherThread::SigShowMessageBox, this, &ovlauncher::ShowMessageBox);
}

void ovlauncher::SetArguments(const QStringList& arguments) {
    m_arguments = arguments;
    const std::optional<advertising::Choice> choice = advertising::ChooseFrom(arguments);
    if (!choice)
        return;
    if (choice->showLogo)
        ui.img_vron_logo->show();
    ui.webView->load(appkit::AdvertisingPageUrl(choice->event));
}

void ovlauncher::StartPatch() {
    m_worker.BeginPatch(QDir(work_folder::Text()));
}

void ovlauncher::StopWorker() {
    if (m_worker.isRunning())
        m_worker.AbortAndWait();
}

// -- the player's controls ------------------------------------------------

void ovlauncher::DoSetSpeedDown() {
    const bool on = ui.cb_downspeed->isChecked();
    m_worker.SetSpeedDown(on);
    m_boxes.Show(appkit::MakeBox(this, QMessageBox::Information, Message(0), Message(on ? 57 : 58),
                                 {appkit::BoxButton::Action(Message(4))}));
}

void ovlauncher::DoFileCheck() {
    // A run may report the game ready before it ends; while it still runs no
    // check starts, and the buttons stay as they are.
    if (m_worker.isRunning())
        return;
    ui.bt_start->setEnabled(false);
    ui.bt_filecheck->setEnabled(false);
    m_worker.BeginFileCheck(QDir(work_folder::Text()));
}

void ovlauncher::DoConfig() {}

void ovlauncher::ExcuteGame() {
    if (!ui.bt_start->isEnabled())
        return;
    // One start: clicks and keys that queued up behind this one (on a busy
    // machine the window may lag) find the button off.
    ui.bt_start->setEnabled(false);
    // Nothing may touch the game's files once the client runs: a worker that
    // is still finishing its run is stopped first.
    StopWorker();
    const QString client = work_folder::ClientProgram();
    // In a folder the folder writer writes, the writer has made it executable
    // already, and the player cannot change it: that is only logged.
    work_folder::MakeExecutable(client);
    QStringList arguments = m_arguments;
    arguments << (ui.cb_dummyop->isChecked() ? QStringLiteral("-dummymode")
                                             : QStringLiteral("ovts"));
    QString error;
    if (!platform::StartDetached(client, arguments, {}, nullptr, &error)) {
        // The player may try again; nothing of the run is given up.
        Trace(QStringLiteral("cannot start %1: %2").arg(client, error));
        m_boxes.Show(appkit::StartFailureBox(this, m_icon, work_folder::ClientName(), error));
        ui.bt_start->setEnabled(true);
        return;
    }
    TorrentModule::ReleaseSession();
    m_worker.RemoveLauncherDir();
    close();
}

void ovlauncher::ExecMiniLauncher() {
    Log(tr("[ExecMiniLauncher]"));
    // The mini downloader takes the run mutex at its start: the worker stops
    // and the launcher lets go of the name before it starts.
    StopWorker();
    RunMutex::LetGo();
    // In writer mode the folder writer goes on to the mini downloader, which
    // then asks no password again.
    QString error;
    if (!appkit::StartMiniDownloader(QFileInfo(work_folder::MiniDownloaderProgram()).absoluteDir(),
                                     m_arguments, m_worker.Writer().get(), &error)) {
        Trace(
            QStringLiteral("cannot start %1: %2").arg(work_folder::MiniDownloaderProgram(), error));
        m_boxes.Show(appkit::StartFailureBox(this, m_icon, QStringLiteral("tavro2.exe"), error));
        return;
    }
    close();
}

void ovlauncher::Close() {
    if (!m_worker.isRunning()) {
        close();
        return;
    }
    appkit::BoxRequest box = appkit::MakeBox(
        this, QMessageBox::Question, Message(2), Message(28),
        {appkit::BoxButton::Action(Message(4)), appkit::BoxButton::Action(Message(5))});
    box.informativeText = Message(29);
    const appkit::BoxAnswer answer = m_boxes.Show(box);
    if (answer.index == 0)
        close();
}

void ovlauncher::Abort() {
    close();
}

// -- window ---------------------------------------------------------------

void ovlauncher::mousePressEvent(QMouseEvent* event) {
    m_drag.Press(*event);
    QMainWindow::mousePressEvent(event);
}

void ovlauncher::mouseReleaseEvent(QMouseEvent* event) {
    m_drag.Release(*event);
    QMainWindow::mouseReleaseEvent(event);
}

void ovlauncher::mouseMoveEvent(QMouseEvent* event) {
    m_drag.Move(*this, *event);
    QMainWindow::mouseMoveEvent(event);
}

void ovlauncher::closeEvent(QCloseEvent* event) {
    StopWorker();
    QMainWindow::closeEvent(event);
}
