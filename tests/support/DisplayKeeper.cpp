// Keeps one client connected to the X server of $DISPLAY while the display
// tests run. An X server started without "-noreset" (as xvfb-run starts Xvfb)
// resets whenever its last client goes, and drops every connection made while
// it does: a test program starting as another one ends would find no display.
//   tavro_display_keeper start <pid file>   connects a detached keeper, then ends
//   tavro_display_keeper stop <pid file>    ends that keeper
// The keeper also ends by itself when the server goes.
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

int ServerGone(Display*) {
    ::_exit(0);
}

[[noreturn]] void Keep(int reportFd) {
    ::setsid();
    Display* const display = XOpenDisplay(nullptr);
    const char answer = display ? 'y' : 'n';
    // Nothing of the test run's output stays open here, or CTest would wait
    // for the keeper's end.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    ::close(null);
    if (::write(reportFd, &answer, 1) != 1 || !display)
        ::_exit(1);
    ::close(reportFd);
    XSetIOErrorHandler(ServerGone);
    XEvent event;
    for (;;)
        XNextEvent(display, &event); // no events are selected: waits for the server's end
}

int Start(const std::string& pidFile) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::perror("pipe");
        return 1;
    }
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        std::perror("fork");
        return 1;
    }
    if (keeper == 0) {
        ::close(pipeFds[0]);
        Keep(pipeFds[1]);
    }
    ::close(pipeFds[1]);
    char answer = 0;
    ssize_t got;
    do {
        got = ::read(pipeFds[0], &answer, 1);
    } while (got < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    if (got != 1 || answer != 'y') {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "cannot connect to the X display \"%s\"\n", name ? name : "");
        return 1;
    }
    std::ofstream(pidFile) << keeper << '\n';
    return 0;
}

// True while `pid` runs: it exists and is not a zombie waiting for its reaper.
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

int Stop(const std::string& pidFile) {
    pid_t keeper = 0;
    if (!(std::ifstream(pidFile) >> keeper) || keeper <= 0) {
        std::fprintf(stderr, "no keeper recorded in %s\n", pidFile.c_str());
        return 1;
    }
    std::remove(pidFile.c_str());
    if (::kill(keeper, SIGTERM) != 0)
        return errno == ESRCH ? 0 : 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Running(keeper)) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the keeper %d did not end\n", static_cast<int>(keeper));
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "start")
        return Start(argv[2]);
    if (command == "stop")
        return Stop(argv[2]);
    std::fprintf(stderr, "usage: %s start|stop <pid file>\n", argv[0]);
    return 2;
}
