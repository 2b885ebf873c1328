// A stand-in for pkexec in tests that run as root: installed set-user-ID root
// (the tests copy it and set the mode), it runs the program named by its
// absolute path as root, as the real one does once the player has
// authenticated:
// - the environment is cleared; only the variables pkexec keeps come back,
//   and only with a value that passes pkexec's screening (no "/", "%" or
//   ".."; SHELL must be listed in /etc/shells). DISPLAY and XAUTHORITY are not
//   kept (the programs ask for no graphical exception);
// - HOME, USER, LOGNAME, PATH are root's, PKEXEC_UID names the caller;
// - user and group ids are root's, with no supplementary groups; the program
//   takes the stand-in's place (same process).
// TAVRO_TEST_PKEXEC_ANSWER "dismiss" ends it with 126 and "deny" with 127
// without running anything, as the real one does when the player dismisses
// or fails the authentication. TAVRO_TEST_PKEXEC_WAIT=FILE stands for the
// password prompt: the stand-in makes FILE.waiting and waits (at most a
// minute) until FILE exists before it runs the program by the path it was
// given. The sanitizers' options of the test run are kept so that the
// programs behave as in the rest of the tests, and so is the test build's
// information server (TAVRO_INFO_SERVER_URL, no_proxy), which stands for the
// address built into a real build. Each run, answered or not, appends the
// program and its arguments as one line to the file named by
// TAVRO_TEST_PKEXEC_RECORD: one line is one password prompt.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kKept[] = {
    "SHELL",       "LANG",       "LINGUAS", "LANGUAGE", "LC_COLLATE", "LC_CTYPE", "LC_MESSAGES",
    "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_ALL",   "TERM",       "COLORTERM"};
constexpr const char* kTestRun[] = {"ASAN_OPTIONS",          "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                    "TAVRO_INFO_SERVER_URL", "no_proxy",      "NO_PROXY"};

bool ListedShell(const std::string& value) {
    std::ifstream shells("/etc/shells");
    for (std::string line; std::getline(shells, line);)
        if (line == value)
            return true;
    return false;
}

bool Screened(const std::string& name, const std::string& value) {
    if (name == "SHELL")
        return ListedShell(value);
    return value.find('/') == std::string::npos && value.find('%') == std::string::npos &&
           value.find("..") == std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "pkexec stand-in: the program must be named by its absolute path\n");
        return 127;
    }
    struct stat program {};
    if (::stat(argv[1], &program) != 0) {
        std::fprintf(stderr, "pkexec stand-in: cannot run %s: %s\n", argv[1], std::strerror(errno));
        return 127;
    }
    if (const char* record = std::getenv("TAVRO_TEST_PKEXEC_RECORD")) {
        std::ofstream prompts(record, std::ios::app);
        for (int i = 1; i < argc; ++i)
            prompts << (i > 1 ? " " : "") << argv[i];
        prompts << '\n';
    }
    if (const char* answer = std::getenv("TAVRO_TEST_PKEXEC_ANSWER")) {
        if (std::strcmp(answer, "dismiss") == 0)
            return 126;
        if (std::strcmp(answer, "deny") == 0)
            return 127;
    }
    if (const char* wait = std::getenv("TAVRO_TEST_PKEXEC_WAIT"); wait && *wait) {
        const std::string waiting = std::string(wait) + ".waiting";
        std::ofstream(waiting).close();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        struct stat released {};
        while (::stat(wait, &released) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "pkexec stand-in: nobody answered the prompt\n");
                return 126;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const uid_t caller = ::getuid();

    std::vector<std::string> environment;
    for (const char* name : kKept) {
        const char* value = std::getenv(name);
        if (value && Screened(name, value))
            environment.push_back(std::string(name) + "=" + value);
    }
    for (const char* name : kTestRun)
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    environment.push_back("HOME=/root");
    environment.push_back("USER=root");
    environment.push_back("LOGNAME=root");
    environment.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
    environment.push_back("PKEXEC_UID=" + std::to_string(caller));
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    if (::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0) {
        std::fprintf(stderr, "pkexec stand-in: cannot become root (not set-user-ID root?): %s\n",
                     std::strerror(errno));
        return 127;
    }
    ::execve(argv[1], argv + 1, envp.data());
    std::fprintf(stderr, "pkexec stand-in: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
