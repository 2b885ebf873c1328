// Stands in for "ovlauncher.exe" in the mini downloader's tests. Started, it
// writes to the file named by FETCHLET_LAUNCH_RECORD (through a temporary
// file, so that the record appears whole):
//   cwd <current folder>
//   mutex <new|existed|invalid>     the run mutex "Tavro2" as it found it
//   arg <argument>                  one line per argument, in order
#include "platform/NamedMutex.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* record = std::getenv("FETCHLET_LAUNCH_RECORD");
    if (!record)
        return 2;
    const platform::NamedMutex mutex = platform::NamedMutex::Create("Tavro2");
    char cwd[PATH_MAX];
    std::string text = std::string("cwd ") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    text += std::string("mutex ") +
            (!mutex.isValid()         ? "invalid"
             : mutex.alreadyExisted() ? "existed"
                                      : "new") +
            "\n";
    for (int i = 1; i < argc; ++i)
        text += std::string("arg ") + argv[i] + "\n";
    const std::string temporary = std::string(record) + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return 3;
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return std::rename(temporary.c_str(), record) == 0 ? 0 : 4;
}
