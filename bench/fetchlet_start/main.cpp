// fetchlet_start_bench: runs tavro2.exe a number of times on a game folder
// whose launcher files are all up to date (so each run fetches the list only,
// checks the files and starts the launcher), and a minimal wxWidgets dialog as
// often; prints the median wall time and the largest peak memory of each.
//
//   xvfb-run -a fetchlet_start_bench [runs]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, handed to every posix_spawn so the children see the variables set with
// setenv further down.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// One run: wall time in milliseconds and the child's peak resident size from ru_maxrss, which
// Linux gives in kilobytes; Summarize reuses it for the median time and the largest peak.
struct Measure {
    double milliseconds;
    long peakKilobytes;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// CRC-32 of the bytes as eight lowercase hex digits, the form the list's crc attributes take; a
// CRC of 0x1a2b3c4d gives "1a2b3c4d".
std::string Hex(const std::string& bytes) {
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", crc);
    return text;
}

// Times one child from just before the spawn until wait4 returns. It ends the whole bench on a
// spawn failure or on any exit other than status 0, so a failed run never counts toward a median.
Measure Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // A copy, since argv needs writable char pointers and arguments is const; the copy must
    // outlive the spawn.
    std::vector<std::string> strings = arguments;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path without searching PATH, so callers pass full paths.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    // wait4 fills usage for this one child alone, so each Measure holds that run's own peak.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", argv[0], status);
        std::exit(1);
    }
    return {took.count(), usage.ru_maxrss};
}

// Sorts a copy by time and takes the element at size/2 as the median: with 10 runs that is index
// 5, the upper of the two middle ones. The memory figure is the largest peak, not a median. main
// makes at least one run, so runs is never empty here.
Measure Summarize(std::vector<Measure> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Measure& a, const Measure& b) { return a.milliseconds < b.milliseconds; });
    long peak = 0;
    for (const Measure& m : runs)
        peak = std::max(peak, m.peakKilobytes);
    return {runs[runs.size() / 2].milliseconds, peak};
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and std::max then makes that one run; without an
    // argument there are 10.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // mkdtemp replaces the XXXXXX in place, so from here pattern holds the path of the folder it
    // created.
    char pattern[] = "/tmp/fetchlet-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const fs::path root = pattern;
    // site is what the publisher serves and game is where tavro2.exe runs. run becomes
    // XDG_RUNTIME_DIR, set to owner-only access.
    fs::create_directories(root / "site/info");
    fs::create_directories(root / "game/data");
    fs::create_directory(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);

    // Launcher files, all up to date in the game folder; /bin/true stands in
    // for the launcher.
    const std::string launcher = Read("/bin/true");
    // Every crc written to the list matches the bytes put in the game folder, so all listed files
    // are up to date; the closing tag is added when the list is written.
    std::string list = "<update>\n<file name=\"ovlauncher.exe\" crc=\"" + Hex(launcher) + "\"/>\n";
    Write(root / "site/info/ovlauncher.exe_", launcher);
    Write(root / "game/ovlauncher.exe", launcher);
    // The launcher copy must be executable to be started.
    fs::permissions(root / "game/ovlauncher.exe", fs::perms::owner_all);
    for (int i = 0; i < 8; ++i) {
        const std::string name = "data/part" + std::to_string(i) + ".dat";
        // Each part is 1 MiB (1 << 20) of one letter: 'a' for part0 through 'h' for part7, 8 MiB
        // to check in all.
        const std::string bytes(1 << 20, static_cast<char>('a' + i));
        Write(root / "game" / name, bytes);
        list += "<file name=\"" + name + "\" crc=\"" + Hex(bytes) + "\"/>\n";
    }
    Write(root / "site/info/minilauncher.lst", list + "</update>\n");
    fs::copy_file(TAVRO2_PROGRAM, root / "game/tavro2.exe");

    // The publisher prints its base URL first.
    int pipeFds[2];
    // The publisher's stdout goes to the pipe's write end. The parent closes its own copy after
    // the spawn, so the read loop ends on EOF if the publisher exits before printing a newline.
    if (::pipe(pipeFds) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<std::string> publisherArgs{PUBLISHER_PROGRAM,
                                           "--root",
                                           (root / "site").string(),
                                           "--log",
                                           (root / "requests.log").string(),
                                           "--die-with-parent"};
    std::vector<char*> publisherArgv;
    for (std::string& s : publisherArgs)
        publisherArgv.push_back(s.data());
    publisherArgv.push_back(nullptr);
    pid_t publisher = -1;
    if (::posix_spawn(&publisher, PUBLISHER_PROGRAM, &actions, nullptr, publisherArgv.data(),
                      environ) != 0)
        return 1;
    ::close(pipeFds[1]);
    std::string url;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        url += c;

    ::setenv("TAVRO_INFO_SERVER_URL", (url + "info/").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1", 1);

    std::vector<Measure> tavro2;
    std::vector<Measure> minimal;
    // One run of each per round, so a change in system load during the bench falls on both sets.
    for (int i = 0; i < runs; ++i) {
        tavro2.push_back(Run({(root / "game/tavro2.exe").string()}));
        minimal.push_back(Run({MINIMAL_DIALOG_PROGRAM}));
    }
    ::kill(publisher, SIGTERM);
    ::waitpid(publisher, nullptr, 0);
    // The publisher is stopped first, so nothing is serving from root while it is being removed.
    fs::remove_all(root);

    const Measure a = Summarize(tavro2);
    const Measure b = Summarize(minimal);
    std::printf("tavro2.exe, whole run:          median %.0f ms, peak memory %ld KiB\n",
                a.milliseconds, a.peakKilobytes);
    std::printf("minimal wx dialog, shown once:  median %.0f ms, peak memory %ld KiB\n",
                b.milliseconds, b.peakKilobytes);
    // A ratio above 1 means tavro2.exe took longer or used more; 120 ms against 80 ms prints 1.50.
    std::printf("ratio: time %.2f, memory %.2f (%d runs each)\n", a.milliseconds / b.milliseconds,
                static_cast<double>(a.peakKilobytes) / static_cast<double>(b.peakKilobytes), runs);
    return 0;
}
