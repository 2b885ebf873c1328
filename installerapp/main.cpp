// ovinstaller: started by the player. Started with the launch token it shows
// its window and patches the game in its own folder; started without it, it
// hands over to the mini downloader "tavro2.exe" of its folder (fetching that
// first when it is missing) and ends without showing a window.
#include "appkit/AppFonts.h"
#include "appkit/ElevationChoice.h"
#include "appkit/FolderHandOver.h"
#include "appkit/MiniDownloaderHandOver.h"
#include "appkit/ProgramEnvironment.h"
#include "appkit/ProgramStart.h"
#include "appkit/RunMutexProbe.h"
#include "appkit/ScriptedMessageBoxes.h"
#include "appkit/StartFailureBox.h"
#include "installerapp/ovinstaller.h"
#include "worker/MessageTable.h"
#include "worker/OwnFiles.h"
#include "worker/WriterConnection.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    appkit::SetProgramEnvironment();
    const appkit::ProgramStart start = appkit::ReadProgramStart(argc, argv);
    appkit::EnterProgramFolder(start);
    appkit::PrepareApplication();
    QApplication app(argc, argv);
    appkit::InstallFontSubstitutes();

    // The worker patches the game folder: when the player cannot write it,
    // the folder writer does it for the window (one password prompt, before
    // anything is built), and the window's own files go to the player's
    // folder. When it cannot be had, a box says why. Without the token the
    // installer only hands over to the mini downloader.
    std::shared_ptr<writer::WriterConnection> folderWriter;
    if (appkit::HasLaunchToken(start.arguments)) {
        appkit::WriterStep opened =
            appkit::OpenWriterIfNeeded(start.folder.absolutePath(), "installer");
        if (opened.step.Ends()) {
            appkit::MakeMessageBoxes()->Show(opened.step.Box(nullptr, QIcon()));
            return opened.step.ExitCode();
        }
        folderWriter = std::move(opened.writer);
        if (folderWriter)
            own_files::KeepInPlayersFolder();
    }

    // Built in both branches: building it empties the worker log and makes
    // the trace file.
    ovinstaller window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    if (folderWriter)
        window.Worker().SetWriter(folderWriter);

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

    // Where "tavro2.exe" is missing in a folder the player cannot write, the
    // folder writer fetches it (one password prompt) and is passed on to it.
    const appkit::FolderHandOver handOver =
        appkit::HandOverInFolder(start.folder, {}, nullptr, "installer");
    if (handOver.step.Ends()) {
        window.Boxes().Show(handOver.step.Box(&window, window.Icon()));
        return handOver.step.ExitCode();
    }
    if (handOver.result.outcome == appkit::HandOverResult::FetchFailed)
        window.Critical(GetMessageText(32), handOver.result.errorText);
    else if (handOver.result.outcome == appkit::HandOverResult::FetchedNotStarted)
        window.Boxes().Show(appkit::StartFailureBox(
            &window, window.Icon(), appkit::kMiniDownloaderFile, handOver.result.errorText));
    return 0;
}
