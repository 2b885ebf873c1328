// ovlauncher: checks the installed game against the publisher's lists,
// installs or updates it, and starts the game client. Started by the mini
// downloader with the launch token first; started without it, it hands over
// to the mini downloader.
#include "appkit/AppFonts.h"
#include "appkit/ElevationChoice.h"
#include "appkit/MiniDownloaderHandOver.h"
#include "appkit/ProgramEnvironment.h"
#include "appkit/ProgramStart.h"
#include "appkit/RunMutexProbe.h"
#include "appkit/ScriptedMessageBoxes.h"
#include "appkit/StartFailureBox.h"
#include "launcherapp/FramePicture.h"
#include "launcherapp/LauncherWindow.h"
#include "launcherapp/MemoryReport.h"
#include "launcherapp/StartReport.h"
#include "worker/MessageTable.h"
#include "worker/OwnFiles.h"
#include "worker/WriterConnection.h"

#include <QApplication>
#include <QDir>

#include <malloc.h>

#include <memory>
#include <optional>

namespace {

// The message table's override file in "launcher/"; none in this build.
constexpr char kLanguageFileName[] = "";
// The icon of the boxes shown without the window.
constexpr char kIconFile[] = ":/ovlauncher/Resources/tavro2_icon_16.png";

int Run(int argc, char** argv) {
    const appkit::ProgramStart start = appkit::ReadProgramStart(argc, argv);
    appkit::EnterProgramFolder(start);
    if (kLanguageFileName[0] != '\0') {
        LoadMultilingualText(QDir::currentPath() + QStringLiteral("/launcher/") +
                             QString::fromUtf8(kLanguageFileName));
    }

    appkit::PrepareApplication();
    QApplication application(argc, argv);
    // Decoded while the window is built: its frame picture.
    frame_picture::Prefetch();
    appkit::InstallFontSubstitutes();

    const std::unique_ptr<appkit::MessageBoxes> boxes = appkit::MakeMessageBoxes();
    // The worker writes the game folder: when the player cannot, the folder
    // writer does it for the window (one password prompt), and the window's
    // own files go to the player's folder. Without the token the launcher
    // only hands over to the mini downloader.
    std::shared_ptr<writer::WriterConnection> folderWriter;
    if (appkit::HasLaunchToken(start.arguments)) {
        appkit::WriterStep opened =
            appkit::OpenWriterIfNeeded(start.folder.absolutePath(), "launcher");
        if (opened.step.Ends()) {
            // The window is never shown; a box says why the folder cannot be written.
            boxes->Show(opened.step.Box(nullptr, QIcon(QString::fromLatin1(kIconFile))));
            return opened.step.ExitCode();
        }
        folderWriter = std::move(opened.writer);
        if (folderWriter)
            own_files::KeepInPlayersFolder();
    }
    ovlauncher window(*boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.SetArguments(start.arguments);
    if (folderWriter)
        window.Worker().SetWriter(folderWriter);

    if (!appkit::HasLaunchToken(start.arguments)) {
        const appkit::HandOverResult handOver =
            appkit::HandOverToMiniDownloader(QDir::current(), start.arguments);
        if (handOver.outcome == appkit::HandOverResult::FetchFailed)
            window.Critical(GetMessageText(32), handOver.errorText);
        else if (handOver.outcome == appkit::HandOverResult::FetchedNotStarted)
            boxes->Show(appkit::StartFailureBox(nullptr, window.windowIcon(),
                                                appkit::kMiniDownloaderFile, handOver.errorText));
        return 0;
    }

    // Held by another program of the suite: the probe keeps its handle while
    // the launcher runs, if the player goes on.
    const appkit::RunMutexProbe probe = appkit::RunMutexProbe::Probe();
    if (probe.AlreadyRunning() &&
        !appkit::AskGoOnWhileRunning(*boxes, &window, QIcon(QString::fromLatin1(kIconFile))))
        return 0;

    start_report::Watch(window);
    window.show();
    window.StartPatch();
    return application.exec();
}

} // namespace

int main(int argc, char** argv) {
    appkit::SetProgramEnvironment();
    // Blocks of 256 KiB and more (the download, read and copy buffers of an
    // install) come from the system and go back to it when freed. Left to
    // itself, glibc raises that bound to the largest block freed so far, and
    // later large blocks stay in its heaps after use: the launcher's resident
    // size would follow the order of the install's steps, not what it holds.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const int code = Run(argc, argv);
    memory_report::WriteIfAsked();
    return code;
}
