// The mini downloader in a game folder of root's, run as root in the tests:
// the stand-in player (uid 65534 through setpriv) starts the real tavro2.exe,
// which starts the folder writer through the stand-in pkexec, has it update
// the launcher's files, and starts the launcher (a recording stand-in) with
// the writer passed on. The launcher uses that writer without a second
// prompt, and whatever root downloaded runs as the player.
#include "tests/fetchlet/Tavro2Run.h"

#include "fetchlet/DownloadTemporary.h"
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/PublisherProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::Crc32;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

constexpr uid_t kPlayer = 65534;
constexpr char kToken[] = "Ab3dE6";

std::string Hex(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The processes whose program is `path` (its real path).
std::vector<pid_t> Running(const std::string& path) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) == path)
            found.push_back(pid);
    }
    return found;
}

struct FileOwner {
    uid_t uid = ~0u;
    mode_t mode = 0;
};
FileOwner Owner(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_uid, info.st_mode & 07777};
}

class ElevatedMiniDownloader : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the folder writer runs as root";
        fetchlet_test::AdoptOrphans();
        // Under the build tree: root's, closed to others all the way up.
        std::string pattern = TEST_FOLDER_BASE "/elevated-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
        for (const char* folder : {"game", "tools", "player", "site/info"}) {
            fs::create_directories(base_ / folder);
            ASSERT_EQ(::chmod((base_ / folder).c_str(), 0755), 0);
        }
        ASSERT_EQ(::chown((base_ / "player").c_str(), kPlayer, kPlayer), 0);
        Install(TAVRO2_PROGRAM, game() + "/tavro2.exe", 0755);
        Install(OVWRITER_PROGRAM, game() + "/ovwriter", 0755);
        Install(STANDIN_PKEXEC, pkexec(), 04755);
        // The player's runtime folder, as a session makes it.
        ::mkdir("/run/user", 0755);
        ::mkdir("/run/user/65534", 0700);
        ASSERT_EQ(::chown("/run/user/65534", kPlayer, kPlayer), 0);
        // The display's cookie, readable by the player.
        if (const char* authority = std::getenv("XAUTHORITY"); authority && *authority) {
            fs::copy_file(authority, player("Xauthority"));
            ASSERT_EQ(::chown(player("Xauthority").c_str(), kPlayer, kPlayer), 0);
        }
        recorder_ = *ReadBytes(LAUNCHER_RECORDER);
    }
    void TearDown() override {
        if (!base_.empty())
            fs::remove_all(base_);
    }

    static void Install(const std::string& from, const std::string& to, mode_t mode) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        ASSERT_EQ(::chown(to.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(to.c_str(), mode), 0);
    }

    std::string game() const { return base_ / "game"; }
    std::string pkexec() const { return base_ / "tools/pkexec"; }
    std::string player(const std::string& name) const { return base_ / "player" / name; }
    void Publish(const std::string& name, const std::string& bytes) {
        WriteBytes(base_ / "site/info" / name, bytes);
    }
    void List(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string list = "<?xml version=\"1.0\"?>\n<update>\n";
        for (const auto& [name, bytes] : files)
            list += "  <file name=\"" + name + "\" crc=\"" + Hex(Crc32(bytes)) + "\"/>\n";
        Publish("minilauncher.lst", list + "</update>\n");
    }

    // Runs `program` as the player with the test build's settings; its exit code.
    int RunAsPlayer(const std::string& program, const std::vector<std::string>& arguments) {
        return fetchlet_test::RunProgram("/usr/bin/setpriv", AsPlayer(program, arguments),
                                         Environment({}));
    }
    // Starts it so; its process id.
    pid_t StartAsPlayer(const std::string& program, const std::vector<std::string>& faults) {
        return fetchlet_test::StartProgram("/usr/bin/setpriv", AsPlayer(program, {}),
                                           Environment(faults));
    }
    static std::vector<std::string> AsPlayer(const std::string& program,
                                             const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"--reuid=65534", "--regid=65534", "--clear-groups",
                                         program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    // A fresh publisher with `faults`, and the environment of a run against it.
    std::map<std::string, std::string> Environment(const std::vector<std::string>& faults) {
        publisher_ = std::make_unique<testing_support::PublisherProcess>(base_ / "site", faults);
        std::map<std::string, std::string> environment{
            {"TAVRO_INFO_SERVER_URL", publisher_->Url("/info/")},
            {"TAVRO_LAUNCH_TOKEN", kToken},
            {"TAVRO_BOX_RECORD", player("boxes.txt")},
            {"FETCHLET_LAUNCH_RECORD", player("launch.txt")},
            {"XDG_RUNTIME_DIR", "/run/user/65534"},
            {"TAVRO_PKEXEC_PATH", pkexec()},
            {"TAVRO_TEST_PKEXEC_RECORD", base_ / "prompts.txt"},
        };
        if (fs::exists(player("Xauthority")))
            environment["XAUTHORITY"] = player("Xauthority");
        return environment;
    }

    fs::path base_;
    std::unique_ptr<testing_support::PublisherProcess> publisher_;
    std::string recorder_;
};

TEST_F(ElevatedMiniDownloader, OnePromptTheWriterUpdatesAndTheLauncherRunsAsThePlayer) {
    const std::string library = "the launcher's library, version 2\n";
    Publish("ovlauncher.exe_", recorder_);
    Publish("launcher.dll", library);
    List({{"ovlauncher.exe", recorder_}, {"launcher.dll", library}});
    WriteBytes(game() + "/launcher.dll", "version 1");

    ASSERT_EQ(RunAsPlayer(game() + "/tavro2.exe", {"-id", "player one"}), 0);

    ASSERT_TRUE(WaitFor([&] { return fs::exists(player("launch.txt")); }))
        << "the launcher did not start";
    EXPECT_TRUE(Lines(player("boxes.txt")).empty());
    // Root wrote the files, in root's folder.
    EXPECT_EQ(ReadBytes(game() + "/ovlauncher.exe"), recorder_);
    EXPECT_EQ(ReadBytes(game() + "/launcher.dll"), library);
    EXPECT_EQ(Owner(game() + "/ovlauncher.exe").uid, 0u);
    EXPECT_EQ(Owner(game() + "/ovlauncher.exe").mode, 0755u);
    EXPECT_EQ(Owner(game() + "/launcher.dll").mode, 0644u);
    // The launcher root downloaded ran as the player, took the writer passed
    // on, had it work again, and nothing it starts sees the variable.
    EXPECT_EQ(Lines(player("launch.txt")),
              (std::vector<std::string>{"cwd " + game(), "mutex new", std::string("arg ") + kToken,
                                        "arg -id", "arg player one", "uid 65534 65534",
                                        "writer FilesDone", "variable gone"}));
    // One password prompt for both programs.
    char resolved[PATH_MAX];
    ASSERT_TRUE(::realpath(game().c_str(), resolved));
    EXPECT_EQ(Lines(base_ / "prompts.txt"),
              std::vector<std::string>{std::string(resolved) + "/ovwriter launcher"});
    // Its last holder gone, the writer ends.
    EXPECT_TRUE(WaitFor([&] { return Running(std::string(resolved) + "/ovwriter").empty(); }));
}

TEST_F(ElevatedMiniDownloader, AWriterRefusedIsToldAndNothingIsWritten) {
    Publish("ovlauncher.exe_", recorder_);
    List({{"ovlauncher.exe", recorder_}});
    // The player dismisses the prompt.
    ::setenv("TAVRO_TEST_PKEXEC_ANSWER", "dismiss", 1);
    const int code = RunAsPlayer(game() + "/tavro2.exe", {});
    ::unsetenv("TAVRO_TEST_PKEXEC_ANSWER");

    EXPECT_EQ(code, 1);
    const std::vector<std::string> boxes = Lines(player("boxes.txt"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("관리자 권한으로 다시 시작하지 못했습니다."), std::string::npos)
        << boxes[0];
    EXPECT_EQ(Lines(base_ / "prompts.txt").size(), 1u);
    EXPECT_FALSE(fs::exists(game() + "/ovlauncher.exe"));
    EXPECT_FALSE(fs::exists(player("launch.txt")));
}

// The player's program killed in the middle of a download: the writer's
// input closes, and it stops, removes what it was downloading and ends.
TEST_F(ElevatedMiniDownloader, TheWriterStopsWhenThePlayersProgramGoes) {
    Publish("ovlauncher.exe_", recorder_);
    List({{"ovlauncher.exe", recorder_}});
    ASSERT_GT(recorder_.size(), 4096u);
    const pid_t program =
        StartAsPlayer(game() + "/tavro2.exe", {"/info/ovlauncher.exe_ stall-after=4096"});
    ASSERT_GT(program, 0);
    const auto downloading = [&] {
        for (const auto& entry : fs::directory_iterator(game()))
            if (fetchlet::IsTemporaryName(entry.path().filename().string(), "ovlauncher.exe"))
                return true;
        return false;
    };
    const bool started = WaitFor(downloading);
    ::kill(program, SIGKILL);
    ASSERT_TRUE(fetchlet_test::WaitForChild(program));
    ASSERT_TRUE(started) << "the launcher's download never started";

    char resolved[PATH_MAX];
    ASSERT_TRUE(::realpath(game().c_str(), resolved));
    EXPECT_TRUE(WaitFor([&] { return Running(std::string(resolved) + "/ovwriter").empty(); }))
        << "the writer goes on without its player";
    EXPECT_FALSE(downloading()) << "the download's temporary stayed";
    EXPECT_FALSE(fs::exists(game() + "/ovlauncher.exe"));
}

// The launcher's hand-over in root's folder without "tavro2.exe": the folder
// writer fetches it, checked against the list, and the mini downloader runs
// as the player with the same writer, which it uses without a prompt.
TEST_F(ElevatedMiniDownloader, TheHandOverFetchesThroughTheWriterWithOnePrompt) {
    Publish("tavro2.exe_", recorder_);
    List({{"tavro2.exe", recorder_}});
    fs::remove(game() + "/tavro2.exe");

    ASSERT_EQ(RunAsPlayer(HANDOVER_PLAYER, {game()}), 0);

    ASSERT_TRUE(WaitFor([&] { return fs::exists(player("launch.txt")); }))
        << "the mini downloader did not start";
    EXPECT_EQ(ReadBytes(game() + "/tavro2.exe"), recorder_);
    EXPECT_EQ(Owner(game() + "/tavro2.exe").uid, 0u);
    EXPECT_EQ(Owner(game() + "/tavro2.exe").mode, 0755u);
    EXPECT_EQ(Lines(player("launch.txt")),
              (std::vector<std::string>{"cwd " + game(), "mutex new", "arg -id", "uid 65534 65534",
                                        "writer FilesDone", "variable gone"}));
    char resolved[PATH_MAX];
    ASSERT_TRUE(::realpath(game().c_str(), resolved));
    EXPECT_EQ(Lines(base_ / "prompts.txt"),
              std::vector<std::string>{std::string(resolved) + "/ovwriter launcher"});
}

} // namespace
