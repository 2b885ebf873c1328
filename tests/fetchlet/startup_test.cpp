#include "fetchlet/StartUp.h"

#include "platform/UniqueFd.h"
#include "tests/platform/ImmutableFile.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fetchlet {
namespace {

// The stand-in player of root's tests (tests/platform/StandInPlayer.h).
constexpr uid_t kPlayer = 65534;

// Records what the start-up asks of the elevation, and answers as told.
class ElevationDouble final : public platform::ProgramElevation {
public:
    explicit ElevationDouble(bool needed,
                             platform::ElevatedRun::Outcome outcome = platform::ElevatedRun::Ran)
        : check_{needed ? platform::FolderAccess::NeedsElevation : platform::FolderAccess::Writable,
                 {}},
          outcome_(outcome) {}
    explicit ElevationDouble(platform::FolderCheck check)
        : check_(std::move(check)), outcome_(platform::ElevatedRun::Ran) {}

    platform::FolderCheck CheckFolder(const std::string& folder) const override {
        askedFolder = folder;
        return check_;
    }
    platform::ElevatedRun RestartElevated(const std::string& program,
                                          const std::vector<std::string>& arguments) override {
        ++restarts;
        restartedProgram = program;
        restartedArguments = arguments;
        platform::ElevatedRun run;
        run.outcome = outcome_;
        if (outcome_ != platform::ElevatedRun::Ran)
            run.reason = "pkexec: exit 126";
        return run;
    }

    mutable std::string askedFolder;
    int restarts = 0;
    std::string restartedProgram;
    std::vector<std::string> restartedArguments;

private:
    platform::FolderCheck check_;
    platform::ElevatedRun::Outcome outcome_;
};

class StartUpTest : public testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
        previous_ = cwd;
        std::filesystem::create_directory(folder_ / "game");
        ASSERT_EQ(::chdir("/"), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(previous_.c_str()), 0); }
    std::string Cwd() const {
        char cwd[PATH_MAX];
        return ::getcwd(cwd, sizeof cwd) ? cwd : "";
    }

    testing_support::ScratchFolder folder_;
    std::string previous_;
};

TEST_F(StartUpTest, ProgramFolderBecomesTheBaseFolder) {
    ElevationDouble elevation(false);
    const std::vector<std::string> arguments{"-id", "player one", ""};
    const StartUp start = PrepareStartUp(folder_ / "game/tavro2.exe", arguments, elevation);
    EXPECT_FALSE(start.restartedElevated);
    EXPECT_EQ(Cwd(), folder_ / "game");
    EXPECT_EQ(start.baseFolder, folder_ / "game");
    EXPECT_EQ(start.forwardedArguments, arguments);
    EXPECT_EQ(elevation.askedFolder, folder_ / "game");
    EXPECT_EQ(elevation.restarts, 0);
}

TEST_F(StartUpTest, RestartsElevatedWithTheSameArgumentVector) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {"Tv2Run", "with space", "quote\"inside", "trailing "},
    };
    for (const auto& arguments : cases) {
        ElevationDouble elevation(true);
        const StartUp start = PrepareStartUp(folder_ / "game/tavro2.exe", arguments, elevation);
        EXPECT_TRUE(start.restartedElevated);
        EXPECT_TRUE(start.refusal.empty());
        EXPECT_EQ(elevation.restarts, 1);
        EXPECT_EQ(elevation.restartedProgram, folder_ / "game/tavro2.exe");
        EXPECT_EQ(elevation.restartedArguments, arguments);
    }
}

TEST_F(StartUpTest, NoElevationThatCanBeHadIsToldInsteadOfEndingSilently) {
    const std::string game = folder_ / "game";
    const struct {
        const char* name;
        ElevationDouble elevation;
        int restarts;
        std::string text;
    } cases[] = {
        {"the player declined", ElevationDouble(true, platform::ElevatedRun::Refused), 1,
         "관리자 권한으로 다시 시작하지 못했습니다.\n\"" + game +
             "\" 폴더에 쓰려면 관리자 권한이 필요합니다. (pkexec: exit 126)"},
        {"pkexec cannot be started", ElevationDouble(true, platform::ElevatedRun::Failed), 1,
         "관리자 권한으로 다시 시작하지 못했습니다.\n\"" + game +
             "\" 폴더에 쓰려면 관리자 권한이 필요합니다. (pkexec: exit 126)"},
        {"root on a read-only folder",
         ElevationDouble(
             platform::FolderCheck{platform::FolderAccess::NotWritable, "Read-only file system"}),
         0,
         "\"" + game +
             "\" 폴더에 쓸 수 없습니다.\n관리자 권한으로도 쓸 수 없는 폴더입니다. 쓰기가 가능한 "
             "폴더에서 실행해 주십시오. (Read-only file system)"},
        {"folders that others than root could change",
         ElevationDouble(platform::FolderCheck{platform::FolderAccess::Unprotected,
                                               "\"/home/kim\" belongs to user 1000, not to root"}),
         0,
         "\"" + game +
             "\" 폴더에 쓸 수 없습니다.\n관리자 권한으로도 쓸 수 없는 폴더입니다. 쓰기가 가능한 "
             "폴더에서 실행해 주십시오. (\"/home/kim\" belongs to user 1000, not to root)"},
    };
    for (auto c : cases) {
        const StartUp start = PrepareStartUp(game + "/tavro2.exe", {"Tv2Run"}, c.elevation);
        EXPECT_FALSE(start.restartedElevated) << c.name;
        EXPECT_EQ(c.elevation.restarts, c.restarts) << c.name;
        EXPECT_EQ(start.refusal, c.text) << c.name;
    }
}

// The elevated copy whose folder repair stops (here at a file of the
// player's that not even root may remove) ends with the box that it cannot
// write its folder, with the repair's reason, and asks nothing more of it.
TEST_F(StartUpTest, ARepairThatStopsEndsTheElevatedCopyWithItsReason) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the elevated copy is root";
    const std::string game = folder_ / "game";
    ASSERT_EQ(::mkdir((game + "/open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((game + "/open").c_str(), 0777), 0);
    const std::string file = game + "/open/f";
    {
        const platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        ASSERT_EQ(::fchown(fd.get(), kPlayer, kPlayer), 0);
    }
    const testing_support::ImmutableFile immutable(file);
    if (!immutable.IsSet())
        GTEST_SKIP() << "no immutable files here: " << immutable.Why();
    const char* saved = std::getenv("PKEXEC_UID");
    const std::optional<std::string> savedUid =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("PKEXEC_UID", std::to_string(kPlayer).c_str(), 1);
    ElevationDouble elevation(false);
    const StartUp start = PrepareStartUp(game + "/tavro2.exe", {"Tv2Run"}, elevation);
    if (savedUid)
        ::setenv("PKEXEC_UID", savedUid->c_str(), 1);
    else
        ::unsetenv("PKEXEC_UID");

    EXPECT_FALSE(start.restartedElevated);
    EXPECT_EQ(elevation.restarts, 0);
    EXPECT_EQ(start.refusal,
              "\"" + game +
                  "\" 폴더에 쓸 수 없습니다.\n관리자 권한으로도 쓸 수 없는 폴더입니다. 쓰기가 "
                  "가능한 폴더에서 실행해 주십시오. (cannot remove the entry of another user " +
                  file + ": Operation not permitted)");
}

TEST_F(StartUpTest, FolderThatCannotBeEnteredLeavesTheCurrentFolder) {
    ElevationDouble elevation(false);
    for (const std::string& program :
         std::vector<std::string>{"tavro2.exe", folder_ / "missing/tavro2.exe"}) {
        const StartUp start = PrepareStartUp(program, {}, elevation);
        EXPECT_EQ(start.baseFolder, "/") << program;
        EXPECT_EQ(Cwd(), "/");
    }
}

} // namespace
} // namespace fetchlet
