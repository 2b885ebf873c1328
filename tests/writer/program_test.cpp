// The folder writer "ovwriter" as a program: what it links, and its start
// checks before it serves anything, run as root the way pkexec starts it.
#include "platform/UniqueFd.h"
#include "worker/WriterFields.h"
#include "worker/WriterFrameReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Collects everything the command prints on standard output, in reads of up to 4096 bytes until
// fread returns 0; the command's exit status is not checked, and a failed popen gives an empty
// string.
std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    ::pclose(pipe);
    return text;
}

TEST(WriterProgram, LinksNothingThatOpensADisplay) {
    const std::string libraries = Output(std::string("ldd ") + OVWRITER_PROGRAM);
    // Qt Core must be present, so an empty or failed ldd output cannot pass the checks below.
    ASSERT_NE(libraries.find("libQt6Core"), std::string::npos) << libraries;
    // Each name is matched as a substring of the whole ldd output, so any library version or
    // suffix counts.
    for (const char* display : {"libQt6Gui", "libQt6Widgets", "libwx", "libgtk", "libgdk", "libX11",
                                "libxcb", "libwayland", "libQt6WebEngine"})
        EXPECT_EQ(libraries.find(display), std::string::npos) << display << " in\n" << libraries;
}

// One start of the writer: what it sent before its input closed, and its end.
struct WriterRun {
    // Every frame up to the first one the reader does not accept as ok; exitCode stays -1 when the
    // writer did not exit normally or never started.
    std::vector<writer::ReceivedFrame> frames;
    int exitCode = -1;
};

// A start of the writer in its own game folder.
struct StartCase {
    const char* name;
    std::vector<std::string> arguments; // after the program
    std::vector<std::string> environment;
    bool asPlayer = false;    // started by the unprivileged user 65534
    mode_t folderMode = 0755; // the game folder's permissions
    // The expected exit code: 2 marks a start refused before any frame is sent.
    int exitCode;
    writer::Message first; // its first frame, when exitCode is not 2
    const char* refusal;   // a part of the Refused reason, or null
};

class WriterStarts : public testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the writer runs as root";
        // mkdtemp makes the folder 0700, and the chmod to 0755 lets user 65534 reach game/ovwriter
        // in the asPlayer case.
        char pattern[] = "/tmp/writer-program-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        ::chmod(base_.c_str(), 0755);
        game_ = base_ / "game";
        fs::create_directory(game_);
        // The writer runs as a copy inside its own game folder, whose permissions each case sets.
        fs::copy_file(OVWRITER_PROGRAM, game_ / "ovwriter");
        ::chmod((game_ / "ovwriter").c_str(), 0755);
    }
    void TearDown() override {
        if (!base_.empty())
            fs::remove_all(base_);
    }

    // Runs the writer with the player's umask 000, its input open until its
    // first frame (or its end) has come, then closed.
    WriterRun Run(const StartCase& start) {
        int in[2];
        int out[2];
        // Each child end is dup2'd onto standard input or output, which clears close-on-exec on
        // that copy, so the writer keeps only those two descriptors.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out), 0);
        // The parent's ends are owned here so they close on every return, including an early one.
        platform::UniqueFd toWriter(in[1]);
        platform::UniqueFd fromWriter(out[0]);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> arguments;
        // setpriv drops to user and group 65534 and then executes the writer, which then does not
        // start as root.
        if (start.asPlayer)
            arguments = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        arguments.push_back((game_ / "ovwriter").string());
        arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
        // Only the case's own variables and the ASan setting reach the writer; nothing is
        // inherited from the test's environment.
        std::vector<std::string> environment = start.environment;
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        // The writer inherits umask 000 from the spawn, and the test's own umask is put back right
        // after.
        const mode_t umask = ::umask(0);
        pid_t pid = -1;
        const int spawned =
            ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::umask(umask);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        WriterRun run;
        EXPECT_EQ(spawned, 0);
        if (spawned != 0)
            return run;
        writer::WriterFrameReader reader(fromWriter.get(), writer::kMaxEventPayload);
        writer::ReceivedFrame frame = reader.Next();
        // Closing the writer's input after its first frame is its signal to end; the frames it
        // sends after that are still collected.
        toWriter.reset();
        while (frame.ok()) {
            run.frames.push_back(frame);
            frame = reader.Next();
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    fs::path base_;
    fs::path game_;
};

TEST_P(WriterStarts, ChecksBeforeItServes) {
    const StartCase& start = GetParam();
    ::chmod(game_.c_str(), start.folderMode);
    const WriterRun run = Run(start);
    EXPECT_EQ(run.exitCode, start.exitCode);
    // A start refused by its arguments sends no frame at all, Refused included.
    if (start.exitCode == 2) {
        EXPECT_TRUE(run.frames.empty());
        return;
    }
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.front().type, start.first);
    if (start.refusal) {
        // A refusal carries exactly one string field, its reason.
        writer::WriterFields fields(run.frames.front().fields);
        std::string reason;
        ASSERT_TRUE(fields.String(reason) && fields.AtEnd());
        EXPECT_NE(reason.find(start.refusal), std::string::npos) << reason;
        // A refused start leaves no log in the game folder.
        EXPECT_FALSE(fs::exists(game_ / "ovlauncher.log")) << "the writer wrote in the folder";
    } else {
        // Started with the player's umask 000, what it makes is root's alone.
        struct stat log {};
        // The log must exist after a ready start, and its mode must be 0644 even though the umask
        // was 000.
        ASSERT_EQ(::stat((game_ / "ovlauncher.log").c_str(), &log), 0);
        EXPECT_EQ(log.st_mode & 0777, 0644u);
    }
}

// Only the jobs "launcher" and "installer" start; a missing PKEXEC_UID, a non-root user or a 0777
// game folder is refused with exit code 1, and an unknown job or an extra argument gives 2.
INSTANTIATE_TEST_SUITE_P(
    Start, WriterStarts,
    testing::Values(
        StartCase{"ReadyFromPkexec",
                  {"launcher"},
                  {"PKEXEC_UID=65534"},
                  false,
                  0755,
                  0,
                  writer::Message::Ready,
                  nullptr},
        StartCase{"InstallerJob",
                  {"installer"},
                  {"PKEXEC_UID=65534"},
                  false,
                  0755,
                  0,
                  writer::Message::Ready,
                  nullptr},
        StartCase{"NotStartedByPkexec",
                  {"launcher"},
                  {},
                  false,
                  0755,
                  1,
                  writer::Message::Refused,
                  "PKEXEC_UID"},
        StartCase{"NotRoot",
                  {"launcher"},
                  {"PKEXEC_UID=65534"},
                  true,
                  0755,
                  1,
                  writer::Message::Refused,
                  "root only"},
        StartCase{"FolderOthersCanWrite",
                  {"launcher"},
                  {"PKEXEC_UID=65534"},
                  false,
                  0777,
                  1,
                  writer::Message::Refused,
                  "game"},
        StartCase{"UnknownJob", {"install"}, {"PKEXEC_UID=65534"}, false, 0755, 2, {}, nullptr},
        StartCase{"APathForAJob",
                  {"launcher", "/home/player/game"},
                  {"PKEXEC_UID=65534"},
                  false,
                  0755,
                  2,
                  {},
                  nullptr}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

} // namespace
