// Preloaded into a program under test (LD_PRELOAD): stands in front of
// glibc's setenv, unsetenv, putenv and clearenv and writes one line per call
// to the file named by TAVRO_ENV_CHANGE_RECORD:
//   <program> <call> <variable> threads=<n> changed=<0|1> from=<caller's file>
// "threads" counts the process's threads at the call; "changed" tells whether
// the call changed what a reader of the environment could meet: the array's
// place or length, or the entry of the variable. A call that writes back the
// entry that is already there changes nothing.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace {

int g_record = -1;
char g_program[64] = "?";
std::mutex g_mutex;

__attribute__((constructor)) void OpenRecord() {
    if (const char* path = std::getenv("TAVRO_ENV_CHANGE_RECORD"))
        g_record = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    char exe[512];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        exe[length] = '\0';
        const char* base = std::strrchr(exe, '/');
        std::snprintf(g_program, sizeof g_program, "%.63s", base ? base + 1 : exe);
    }
}

int Threads() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        ::closedir(tasks);
    }
    return count;
}

// What a reader of the environment meets: the array, its length and the
// entry of one variable.
struct View {
    char** array = nullptr;
    std::size_t length = 0;
    const char* entry = nullptr;

    explicit View(const char* name) : array(environ) {
        const std::size_t nameLength = name ? std::strcspn(name, "=") : 0;
        for (char** e = environ; e && *e; ++e, ++length) {
            if (name && std::strncmp(*e, name, nameLength) == 0 && (*e)[nameLength] == '=')
                entry = *e;
        }
    }
    bool operator==(const View&) const = default;
};

template <class Call>
int Recorded(const char* call, const char* name, const void* caller, Call real) {
    const std::lock_guard lock(g_mutex);
    const int threads = Threads();
    const View before(name);
    const int result = real();
    const bool changed = !(View(name) == before);
    if (g_record >= 0) {
        Dl_info info{};
        const char* from = ::dladdr(caller, &info) && info.dli_fname ? info.dli_fname : "?";
        char line[1024];
        const int length =
            std::snprintf(line, sizeof line, "%s %s %.*s threads=%d changed=%d from=%s\n",
                          g_program, call, static_cast<int>(name ? std::strcspn(name, "=") : 0),
                          name ? name : "", threads, changed ? 1 : 0, from);
        if (length > 0)
            static_cast<void>(::write(g_record, line, static_cast<std::size_t>(length)));
    }
    return result;
}

template <class Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    static const auto real = Next<int (*)(const char*, const char*, int)>("setenv");
    return Recorded("setenv", name, __builtin_return_address(0),
                    [&] { return real(name, value, overwrite); });
}

extern "C" int unsetenv(const char* name) {
    static const auto real = Next<int (*)(const char*)>("unsetenv");
    return Recorded("unsetenv", name, __builtin_return_address(0), [&] { return real(name); });
}

extern "C" int putenv(char* text) {
    static const auto real = Next<int (*)(char*)>("putenv");
    return Recorded("putenv", text, __builtin_return_address(0), [&] { return real(text); });
}

extern "C" int clearenv() {
    static const auto real = Next<int (*)()>("clearenv");
    return Recorded("clearenv", nullptr, __builtin_return_address(0), [&] { return real(); });
}
