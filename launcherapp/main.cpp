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
#include "platform/ToolkitCommandLine.h"
#include "worker/InheritedWriter.h"
#include "worker/MessageTable.h"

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
    // The arguments read above stay the program's: in the elevated copy, Qt
    // gets none of them.
    platform::ToolkitCommandLine toolkit(argc, argv);
    QApplication application(toolkit.Count(), toolkit.Values());
    // Decoded while the window is built: its frame picture.
    frame_picture::Prefetch();
    appkit::InstallFontSubstitutes();

    const std::unique_ptr<appkit::MessageBoxes> boxes = appkit::MakeMessageBoxes();
    const std::unique_ptr<platform::Elevation> elevation = appkit::MakeElevation();
    // The window writes its trace file in the program folder: the elevated
    // copy makes sure of that folder first.
    if (const appkit::ElevationStep guard =
            appkit::CheckElevatedCopyFolder(*elevation, start.folder.absolutePath());
        guard.Ends()) {
        boxes->Show(guard.Box(nullptr, QIcon(QString::fromLatin1(kIconFile))));
        return guard.ExitCode();
    }
    ovlauncher window(*boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.SetArguments(start.arguments);

    // With a folder writer passed on, the folder is written by it: no second
    // password prompt, and the window stays the player's.
    if (!inherited) {
        const appkit::ElevationStep step = appkit::RestartElevatedIfNeeded(
            *elevation, start.programFile, start.folder.absolutePath(), start.arguments);
        if (step.Ends()) {
            // The window is never shown; a box says why there is no elevated copy.
            if (step.outcome != appkit::ElevationStep::Elevated)
                boxes->Show(step.Box(nullptr, window.windowIcon()));
            return step.ExitCode();
        }
    }

    if (!appkit::HasLaunchToken(start.arguments)) {
        const appkit::HandOverResult handOver =
            inherited
                ? appkit::HandOverToMiniDownloader(QDir::current(), start.arguments, *inherited)
                : appkit::HandOverToMiniDownloader(QDir::current(), start.arguments);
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

    if (inherited)
        window.Worker().SetWriter(std::move(inherited));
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
