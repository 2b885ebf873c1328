#include "fetchlet/StartUp.h"

#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <unistd.h>

namespace fetchlet {
namespace {

// Records what the start-up asks of the elevation.
class ElevationDouble final : public platform::ProgramElevation {
public:
    explicit ElevationDouble(bool needed) : needed_(needed) {}

    bool NeedsElevation(const std::string& folder) const override {
        askedFolder = folder;
        return needed_;
    }
    bool RestartElevated(const std::string& program,
                         const std::vector<std::string>& arguments) override {
        ++restarts;
        restartedProgram = program;
        restartedArguments = arguments;
        return false; // the player declined: the first process ends all the same
    }

    mutable std::string askedFolder;
    int restarts = 0;
    std::string restartedProgram;
    std::vector<std::string> restartedArguments;

private:
    bool needed_;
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
        EXPECT_EQ(elevation.restarts, 1);
        EXPECT_EQ(elevation.restartedProgram, folder_ / "game/tavro2.exe");
        EXPECT_EQ(elevation.restartedArguments, arguments);
    }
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
