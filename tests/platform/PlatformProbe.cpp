// Helper program for the platform tests. Modes:
//   hold <name>         open the named mutex, print "new" or "existed", keep
//                       it until standard input ends
//   probe <name>        open the named mutex, print "new" or "existed", end
//   idle                print "ready", wait until standard input ends
//   report <file>       write what this process sees (ids, folder, open
//                       descriptors, arguments) to <file>
//   outlive <pid> <file>  wait until process <pid> is gone, then report
//   folder-access <folder>  print the folder's access for this process
//                       (writable, needs-elevation, not-writable) and why
//   repair <folder>     repair the folder's tree (RepairFolderTree), print
//                       "ok" or "failed", the reason and what changed
// Started under the name "pkexec" it reports to "pkexec.report" beside itself
// and ends with the exit code written in "pkexec.exit" there (0 without it).
#include "platform/FolderAccess.h"
#include "platform/FolderTreeRepair.h"
#include "platform/NamedMutex.h"
#include "platform/ProcessStart.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void WaitForEndOfInput() {
    char buffer[64];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR))
            return;
    }
}

int PrintMutexState(const char* name, bool keep) {
    platform::NamedMutex mutex = platform::NamedMutex::Create(name);
    std::printf("%s\n", !mutex.isValid() ? "invalid" : mutex.alreadyExisted() ? "existed" : "new");
    std::fflush(stdout);
    if (keep)
        WaitForEndOfInput();
    return mutex.isValid() ? 0 : 1;
}

std::string Hex(const char* text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        hex += digits[*p >> 4];
        hex += digits[*p & 0x0F];
    }
    return hex;
}

// Writes the report to a temporary file and renames it, so that a reader
// never sees half of it.
int Report(const std::string& file, int argc, char** argv) {
    std::vector<int> fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
                fds.push_back(std::atoi(entry->d_name));
        }
        ::closedir(dir);
    }
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        return 2;

    const std::string temporary = file + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return 2;
    std::fprintf(out, "pid=%d\nppid=%d\nsid=%d\npgid=%d\ncwd=%s\n", ::getpid(), ::getppid(),
                 ::getsid(0), ::getpgid(0), cwd);
    for (const int fd : fds)
        std::fprintf(out, "fd=%d\n", fd);
    for (int i = 0; i < argc; ++i)
        std::fprintf(out, "arg=%s\n", Hex(argv[i]).c_str());
    std::fprintf(out, "uid=%u\neuid=%u\ngid=%u\negid=%u\n", ::getuid(), ::geteuid(), ::getgid(),
                 ::getegid());
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        std::fprintf(out, "group=%u\n", groups[i]);
    for (char** variable = environ; variable && *variable; ++variable)
        std::fprintf(out, "env=%s\n", Hex(*variable).c_str());
    const bool written = std::fclose(out) == 0;
    return written && std::rename(temporary.c_str(), file.c_str()) == 0 ? 0 : 2;
}

int Outlive(pid_t pid, const std::string& file, int argc, char** argv) {
    for (int waited = 0; ::kill(pid, 0) == 0 || errno != ESRCH; ++waited) {
        if (waited > 6000)
            return 3;
        ::usleep(10000);
    }
    return Report(file, argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    const std::string::size_type slash = self.rfind('/');
    if (self.substr(slash == std::string::npos ? 0 : slash + 1) == "pkexec") {
        const std::string folder = self.substr(0, slash + 1);
        const int reported = Report(folder + "pkexec.report", argc, argv);
        int code = 0;
        if (FILE* exit = std::fopen((folder + "pkexec.exit").c_str(), "r")) {
            if (std::fscanf(exit, "%d", &code) != 1)
                code = 0;
            std::fclose(exit);
        }
        return reported != 0 ? reported : code;
    }

    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 3)
        return PrintMutexState(argv[2], true);
    if (mode == "probe" && argc == 3)
        return PrintMutexState(argv[2], false);
    if (mode == "idle") {
        std::printf("ready\n");
        std::fflush(stdout);
        WaitForEndOfInput();
        return 0;
    }
    if (mode == "report" && argc >= 3)
        return Report(argv[2], argc, argv);
    if (mode == "outlive" && argc >= 4)
        return Outlive(static_cast<pid_t>(std::atoi(argv[2])), argv[3], argc, argv);
    if (mode == "folder-access" && argc == 3) {
        const platform::FolderCheck check = platform::CheckFolderAccess(argv[2]);
        const char* names[] = {"writable", "needs-elevation", "not-writable", "unprotected"};
        std::printf("%s\n%s\n", names[static_cast<int>(check.access)], check.reason.c_str());
        return 0;
    }
    if (mode == "repair" && argc == 3) {
        const platform::FolderTreeRepair repair = platform::RepairFolderTree(argv[2]);
        std::printf("%s\n%s\nclosed=%d taken-over=%d removed=%d acls=%d\n",
                    repair.ok ? "ok" : "failed", repair.reason.c_str(), repair.closed,
                    repair.takenOver, repair.removed, repair.aclsRemoved);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: %s hold|probe <name> | idle | report <file> | outlive <pid> <file>\n",
                 argv[0]);
    return 64;
}
