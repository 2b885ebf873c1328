// ovlauncher: checks the installed game against the publisher's lists,
// installs or updates it, and starts the game client. Started by the mini
// downloader with the launch token first; started without it, it hands over
// to the mini downloader.
#include "appkit/AppFonts.h"
#include "appkit/ElevationChoice.h"
#include "appkit/FolderHandOver.h"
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
#include "worker/InheritedWriter.h"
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

// `inherited`: the folder writer that the mini downloader passed on, if any.
int Run(int argc, char** argv, std::shared_ptr<writer::WriterConnection> inherited) {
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
    // writer does it for the window, and the window's own files go to the
    // player's folder. The writer the mini downloader passed on is used
    // first (no second password prompt); else one is started when needed
    // (one prompt). Without the token the launcher only hands over to the
    // mini downloader.
    std::shared_ptr<writer::WriterConnection> folderWriter = std::move(inherited);
    if (!folderWriter && appkit::HasLaunchToken(start.arguments)) {
        appkit::WriterStep opened =
            appkit::OpenWriterIfNeeded(start.folder.absolutePath(), "launcher");
        if (opened.step.Ends()) {
            // The window is never shown; a box says why the folder cannot be written.
            boxes->Show(opened.step.Box(nullptr, QIcon(QString::fromLatin1(kIconFile))));
            return opened.step.ExitCode();
        }
        folderWriter = std::move(opened.writer);
    }
    if (folderWriter)
        own_files::KeepInPlayersFolder();
    ovlauncher window(*boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.SetArguments(start.arguments);

    if (!appkit::HasLaunchToken(start.arguments)) {
        // Where "tavro2.exe" is missing in a folder the player cannot write,
        // the folder writer fetches it and is passed on to it.
        const appkit::FolderHandOver handOver =
            appkit::HandOverInFolder(QDir::current(), start.arguments, folderWriter, "launcher");
        if (handOver.step.Ends()) {
            boxes->Show(handOver.step.Box(nullptr, window.windowIcon()));
            return handOver.step.ExitCode();
        }
        if (handOver.result.outcome == appkit::HandOverResult::FetchFailed)
            window.Critical(GetMessageText(32), handOver.result.errorText);
        else if (handOver.result.outcome == appkit::HandOverResult::FetchedNotStarted)
            boxes->Show(appkit::StartFailureBox(nullptr, window.windowIcon(),
                                                appkit::kMiniDownloaderFile,
                                                handOver.result.errorText));
        return 0;
    }

    // Held by another program of the suite: the probe keeps its handle while
    // the launcher runs, if the player goes on.
    const appkit::RunMutexProbe probe = appkit::RunMutexProbe::Probe();
    if (probe.AlreadyRunning() &&
        !appkit::AskGoOnWhileRunning(*boxes, &window, QIcon(QString::fromLatin1(kIconFile))))
        return 0;

    if (folderWriter)
        window.Worker().SetWriter(folderWriter);
    start_report::Watch(window);
    window.show();
    window.StartPatch();
    return application.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread: the variable that names it leaves the environment.
    std::shared_ptr<writer::WriterConnection> inherited = writer::AdoptInheritedWriter();
    appkit::SetProgramEnvironment();
    // Blocks of 256 KiB and more (the download, read and copy buffers of an
    // install) come from the system and go back to it when freed. Left to
    // itself, glibc raises that bound to the largest block freed so far, and
    // later large blocks stay in its heaps after use: the launcher's resident
    // size would follow the order of the install's steps, not what it holds.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const int code = Run(argc, argv, std::move(inherited));
    memory_report::WriteIfAsked();
    return code;
}
