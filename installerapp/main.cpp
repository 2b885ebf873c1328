// ovinstaller: started by the player. Started with the launch token it shows
// its window and patches the game in its own folder; started without it, it
// hands over to the mini downloader "tavro2.exe" of its folder (fetching that
// first when it is missing) and ends without showing a window.
#include "appkit/AppFonts.h"
#include "appkit/ElevationChoice.h"
#include "appkit/MiniDownloaderHandOver.h"
#include "appkit/ProgramEnvironment.h"
#include "appkit/ProgramStart.h"
#include "appkit/RunMutexProbe.h"
#include "appkit/ScriptedMessageBoxes.h"
#include "appkit/StartFailureBox.h"
#include "installerapp/ovinstaller.h"
#include "platform/ToolkitCommandLine.h"
#include "worker/MessageTable.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    appkit::SetProgramEnvironment();
    const appkit::ProgramStart start = appkit::ReadProgramStart(argc, argv);
    const platform::RootStart prepared = appkit::EnterProgramFolder(start);
    // In the elevated copy, Qt gets none of the arguments read above.
    platform::ToolkitCommandLine toolkit(argc, argv);

    // Elevation comes before anything is built; the restart gets the first
    // argument alone. When it cannot be had, or the elevated copy must not
    // work in its folder, a box says why.
    {
        const std::unique_ptr<platform::Elevation> elevation = appkit::MakeElevation();
        const QStringList first = start.arguments.mid(0, 1);
        const appkit::ElevationStep guard =
            appkit::CheckElevatedCopyFolder(*elevation, start.folder.absolutePath(), prepared);
        const appkit::ElevationStep step =
            guard.Ends() ? guard
                         : appkit::RestartElevatedIfNeeded(*elevation, start.programFile,
                                                           start.folder.absolutePath(), first);
        if (step.outcome == appkit::ElevationStep::Elevated)
            return step.ExitCode();
        if (step.Ends()) {
            appkit::PrepareApplication();
            QApplication app(toolkit.Count(), toolkit.Values());
            appkit::InstallFontSubstitutes();
            appkit::MakeMessageBoxes()->Show(step.Box(nullptr, QIcon()));
            return step.ExitCode();
        }
    }

    appkit::PrepareApplication();
    QApplication app(toolkit.Count(), toolkit.Values());
    appkit::InstallFontSubstitutes();

    // Built in both branches: building it empties the worker log and makes
    // the trace file.
    ovinstaller window(nullptr, Qt::Window | Qt::FramelessWindowHint);

    if (appkit::HasLaunchToken(start.arguments)) {
        // Kept until the program ends when another program holds the mutex.
        const appkit::RunMutexProbe probe = appkit::RunMutexProbe::Probe();
        if (probe.AlreadyRunning() &&
            !appkit::AskGoOnWhileRunning(window.Boxes(), &window, window.Icon()))
            return 0;
        window.show();
        window.StartPatch(start.folder);
        return app.exec();
    }

    const appkit::HandOverResult handOver = appkit::HandOverToMiniDownloader(start.folder, {});
    if (handOver.outcome == appkit::HandOverResult::FetchFailed)
        window.Critical(GetMessageText(32), handOver.errorText);
    else if (handOver.outcome == appkit::HandOverResult::FetchedNotStarted)
        window.Boxes().Show(appkit::StartFailureBox(
            &window, window.Icon(), appkit::kMiniDownloaderFile, handOver.errorText));
    return 0;
}
