// ovwriter: the folder writer. The only program that runs as root: started
// through pkexec by a player's program that cannot write its game folder, it
// writes that folder for it and does nothing else. It has no window and no
// display, starts no program, and takes from the player only its single job
// argument and the commands on its standard input; its events go out on its
// standard output.
#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"
#include "worker/RunMutex.h"
#include "worker/writer/GameClientMode.h"
#include "worker/writer/WriterEventSender.h"
#include "worker/writer/WriterHost.h"
#include "worker/writer/WriterServer.h"
#include "worker/writer/WriterStart.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The frames keep the standard output to themselves: it becomes a descriptor
// of their own, and anything else written to the standard output goes to the
// standard error.
int TakeStandardOutput() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0)
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    // What root makes is never writable by others, whatever the caller's umask.
    ::umask(022);
    // A player's program that has gone gives write errors, not an end by signal.
    std::signal(SIGPIPE, SIG_IGN);
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"})
        ::unsetenv(name);
    if (argc != 2 ||
        (std::strcmp(argv[1], "launcher") != 0 && std::strcmp(argv[1], "installer") != 0)) {
        std::fprintf(stderr, "usage: ovwriter launcher|installer\n");
        return 2;
    }
    const int output = TakeStandardOutput();
    if (output < 0) {
        std::fprintf(stderr, "ovwriter: no standard output: %s\n", std::strerror(errno));
        return 1;
    }
    WriterEventSender sender(output);
    const WriterStart start = WriterStart::Prepare();
    if (!start.refusal.empty()) {
        std::fprintf(stderr, "ovwriter: refusing to work: %s\n", start.refusal.c_str());
        sender.SendRefused(QString::fromLocal8Bit(start.refusal));
        return 1;
    }
    std::fprintf(stderr, "ovwriter: writing %s for user %ld (%s)\n", start.folder.c_str(),
                 start.playerUid, argv[1]);

    // Qt's own arguments are none of the player's.
    int qtArgc = 1;
    char name[] = "ovwriter";
    char* qtArgv[] = {name, nullptr};
    QCoreApplication application(qtArgc, qtArgv);

    // The player's program holds the run mutex in the player's session.
    RunMutex::LeaveToThePlayer();
    ReplyWait wait;
    LauncherThread worker(&wait);
    WriterHost host(sender);
    worker.SetHost(&host);
    const QDir folder(QString::fromLocal8Bit(start.folder));
    // Before the player hears that the game is ready, its client can be run.
    QObject::connect(
        &worker, &LauncherThread::SigGameReady, &worker,
        [folder] { MakeGameClientExecutable(folder); }, Qt::DirectConnection);
    sender.Follow(worker);
    sender.SendReady();
    const std::string end = WriterServer(STDIN_FILENO, folder, worker, wait, host, sender).Serve();
    std::fprintf(stderr, "ovwriter: the player's input has ended: %s\n", end.c_str());
    return 0;
}
