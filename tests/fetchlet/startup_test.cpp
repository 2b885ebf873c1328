/*
 * Tests how PrepareStartUp settles the folder the program runs in: it enters the program's own
 * folder, asks the elevation check about that folder, starts the folder writer only when the check
 * says elevation is needed, and gives a refusal text when no elevation can help. Two doubles
 * record what the start-up asked. ElevationDouble keeps the folder it was asked about and answers
 * with a fixed check. WriterOpenerDouble counts the writer's starts and gives either a connected
 * socket pair or a refusal. The fixture moves to "/" first, so that a change of folder, or its
 * absence, shows in Cwd().
 */
#include "fetchlet/StartUp.h"

#include "platform/UniqueFd.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

namespace fetchlet {
namespace {

// Records what the start-up asks of the folder check, and answers as told.
class ElevationDouble final : public platform::ProgramElevation {
public:
    // Needed maps to NeedsElevation, anything else to Writable; both get an empty detail text.
    explicit ElevationDouble(bool needed)
        : check_{needed ? platform::FolderAccess::NeedsElevation : platform::FolderAccess::Writable,
                 {}} {}
    explicit ElevationDouble(platform::FolderCheck check) : check_(std::move(check)) {}

    // Const because it overrides a const check, yet it still records its argument; that is why
    // askedFolder is mutable.
    platform::FolderCheck CheckFolder(const std::string& folder) const override {
        askedFolder = folder;
        return check_;
    }
    mutable std::string askedFolder;

private:
    platform::FolderCheck check_;
};

// Stands in for the start of the folder writer: counts the starts, and gives
// a connection over a socket pair of its own, or none with `refusal`.
struct WriterOpenerDouble {
    // When set, the opener copies it into the caller's opening and returns no connection, as a
    // refused start would.
    std::optional<writer::WriterOpening> refusal; // none: the writer is ready
    int starts = 0;
    std::string folder;

    // The lambda captures this, so the double must outlive every call made through the opener;
    // each test keeps it alive for the whole of PrepareStartUp.
    WriterOpener Opener() {
        return [this](const std::string& asked,
                      writer::WriterOpening& opening) -> std::shared_ptr<writer::WriterConnection> {
            ++starts;
            folder = asked;
            if (refusal) {
                opening = *refusal;
                return nullptr;
            }
            // Both ends of a local socket pair are adopted, so the start-up gets a connection that
            // is really open. If socketpair fails, null is returned and the opening is left as it
            // was.
            int fds[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
                return nullptr;
            opening = {writer::WriterOpening::Ready, {}};
            return writer::WriterConnection::Adopt(platform::UniqueFd(fds[0]),
                                                   platform::UniqueFd(fds[1]));
        };
    }
};

class StartUpTest : public testing::Test {
protected:
    // The test runs from "/", so that entering the program folder changes Cwd(), and a folder that
    // cannot be entered leaves "/" in place. TearDown goes back to the saved folder so that later
    // tests start where they did before.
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
        // An empty string stands for a current folder that getcwd could not report.
        return ::getcwd(cwd, sizeof cwd) ? cwd : "";
    }

    testing_support::ScratchFolder folder_;
    std::string previous_;
};

TEST_F(StartUpTest, ProgramFolderBecomesTheBaseFolder) {
    ElevationDouble elevation(false);
    WriterOpenerDouble writer;
    // The space and the trailing empty argument check that the forwarded arguments come back
    // element for element, with nothing split or dropped.
    const std::vector<std::string> arguments{"-id", "player one", ""};
    const StartUp start =
        PrepareStartUp(folder_ / "game/tavro2.exe", arguments, elevation, writer.Opener());
    // The folder is writable, so no writer may be started and no connection is returned.
    EXPECT_FALSE(start.writer);
    EXPECT_EQ(writer.starts, 0);
    EXPECT_EQ(Cwd(), folder_ / "game");
    EXPECT_EQ(start.baseFolder, folder_ / "game");
    EXPECT_EQ(start.forwardedArguments, arguments);
    EXPECT_EQ(elevation.askedFolder, folder_ / "game");
}

// The program is not restarted: the folder writer is started once for its
// folder, and the program goes on with the same arguments.
TEST_F(StartUpTest, AFolderOnlyRootMayWriteStartsTheWriterAndGoesOn) {
    // A quote and a space inside arguments must also reach forwardedArguments unchanged when the
    // writer path is taken.
    const std::vector<std::string> arguments{"Tv2Run", "with space", "quote\"inside", ""};
    ElevationDouble elevation(true);
    WriterOpenerDouble writer;
    const StartUp start =
        PrepareStartUp(folder_ / "game/tavro2.exe", arguments, elevation, writer.Opener());
    EXPECT_TRUE(start.writer);
    EXPECT_TRUE(start.refusal.empty()) << start.refusal;
    EXPECT_EQ(writer.starts, 1);
    EXPECT_EQ(writer.folder, folder_ / "game");
    EXPECT_EQ(start.forwardedArguments, arguments);
}

// Each case gives the check's answer, the writer's refusal and the expected writer starts and
// text. Only NeedsElevation reaches the writer, so its starts are 1. NotWritable and Unprotected
// from the check itself give 0 starts. Each text ends with the detail in parentheses.
TEST_F(StartUpTest, NoElevationThatCanBeHadIsToldInsteadOfEndingSilently) {
    const std::string game = folder_ / "game";
    using writer::WriterOpening;
    const struct {
        const char* name;
        ElevationDouble elevation;
        std::optional<WriterOpening> refusal;
        int starts;
        std::string text;
    } cases[] = {
        {"the player declined", ElevationDouble(true),
         WriterOpening{WriterOpening::Refused, "pkexec: exit 126"}, 1,
         "관리자 권한으로 다시 시작하지 못했습니다.\n\"" + game +
             "\" 폴더에 쓰려면 관리자 권한이 필요합니다. (pkexec: exit 126)"},
        {"the writer refused its folder", ElevationDouble(true),
         WriterOpening{WriterOpening::NotWritable, "the repair of the folder failed"}, 1,
         "\"" + game +
             "\" 폴더에 쓸 수 없습니다.\n관리자 권한으로도 쓸 수 없는 폴더입니다. 쓰기가 가능한 "
             "폴더에서 실행해 주십시오. (the repair of the folder failed)"},
        {"root on a read-only folder",
         ElevationDouble(
             platform::FolderCheck{platform::FolderAccess::NotWritable, "Read-only file system"}),
         std::nullopt, 0,
         "\"" + game +
             "\" 폴더에 쓸 수 없습니다.\n관리자 권한으로도 쓸 수 없는 폴더입니다. 쓰기가 가능한 "
             "폴더에서 실행해 주십시오. (Read-only file system)"},
        {"folders that others than root could change",
         ElevationDouble(platform::FolderCheck{platform::FolderAccess::Unprotected,
                                               "\"/home/kim\" belongs to user 1000, not to root"}),
         std::nullopt, 0,
         "\"" + game +
             "\" 폴더에 쓸 수 없습니다.\n관리자 권한으로도 쓸 수 없는 폴더입니다. 쓰기가 가능한 "
             "폴더에서 실행해 주십시오. (\"/home/kim\" belongs to user 1000, not to root)"},
    };
    for (auto c : cases) {
        // Aggregate initialisation sets only the refusal; starts begins at 0 for each case.
        WriterOpenerDouble writer{c.refusal};
        const StartUp start =
            PrepareStartUp(game + "/tavro2.exe", {"Tv2Run"}, c.elevation, writer.Opener());
        EXPECT_FALSE(start.writer) << c.name;
        EXPECT_EQ(writer.starts, c.starts) << c.name;
        EXPECT_EQ(start.refusal, c.text) << c.name;
    }
}

TEST_F(StartUpTest, FolderThatCannotBeEnteredLeavesTheCurrentFolder) {
    ElevationDouble elevation(false);
    WriterOpenerDouble writer;
    // A bare name with no folder part and a path inside a missing folder both leave the current
    // folder at "/", and "/" is reported as the base folder.
    for (const std::string& program :
         std::vector<std::string>{"tavro2.exe", folder_ / "missing/tavro2.exe"}) {
        const StartUp start = PrepareStartUp(program, {}, elevation, writer.Opener());
        EXPECT_EQ(start.baseFolder, "/") << program;
        EXPECT_EQ(Cwd(), "/");
    }
}

} // namespace
} // namespace fetchlet
