// The player's start of the folder writer through pkexec, with stand-ins for
// pkexec and the writer (shell scripts): which path and environment pkexec
// gets, and how each way of ending before the writer is ready is told.
#include "platform/UniqueFd.h"
#include "worker/WriterCommand.h"
#include "worker/WriterConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using writer::WriterConnection;
using writer::WriterOpening;

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

class WriterConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        // Root runs the writer only from a path no one else can change.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the writer's path is checked root-only";
        char pattern[] = "/tmp/writer-connection-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        ::chmod(base_.c_str(), 0755);
        game_ = base_ / "game";
        fs::create_directory(game_);
        ::chmod(game_.c_str(), 0755);
        // The stand-in pkexec records its arguments and environment, then
        // runs the program it was given.
        WriteScript(base_ / "pkexec", "printf '%s\\n' \"$@\" > " + (base_ / "arguments").string() +
                                          "\nenv > " + (base_ / "environment").string() +
                                          "\nexec \"$@\"\n");
        setenv("TAVRO_PKEXEC_PATH", (base_ / "pkexec").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TAVRO_PKEXEC_PATH");
        if (!base_.empty())
            fs::remove_all(base_);
    }

    void Writer(const std::string& body) { WriteScript(game_ / "ovwriter", body); }

    fs::path base_;
    fs::path game_;
};

// The writer's frames as printf(1) writes them.
constexpr char kReady[] = "printf '\\001\\000\\000\\000\\100'\n";

TEST_F(WriterConnectionTest, ReadyWriterGetsTheResolvedPathTheJobAndNoDisplay) {
    fs::create_directory_symlink(game_, base_ / "link");
    // Ready, then it waits for its input to close and tells it has seen that.
    Writer(std::string(kReady) + "cat > " + (base_ / "input").string() + "\ntouch " +
           (base_ / "ended").string() + "\n");
    setenv("DISPLAY", ":93", 1);
    setenv("XAUTHORITY", "/tmp/player-cookie", 1);
    WriterOpening opening;
    std::unique_ptr<WriterConnection> connection =
        WriterConnection::Open((base_ / "link").string(), "installer", &opening);
    unsetenv("DISPLAY");
    unsetenv("XAUTHORITY");
    ASSERT_TRUE(connection) << opening.reason;
    EXPECT_EQ(opening.outcome, WriterOpening::Ready);
    EXPECT_EQ(ReadText(base_ / "arguments"), (game_ / "ovwriter").string() + "\ninstaller\n");
    const std::string environment = ReadText(base_ / "environment");
    EXPECT_EQ(environment.find("DISPLAY="), std::string::npos) << environment;
    EXPECT_EQ(environment.find("XAUTHORITY="), std::string::npos) << environment;

    writer::WriterCommand pause;
    pause.type = writer::Message::Pause;
    ASSERT_TRUE(connection->Send(pause.Frame()));
    connection.reset();
    // The connection's end closed the writer's input and waited for it.
    EXPECT_TRUE(fs::exists(base_ / "ended"));
    const std::vector<std::uint8_t> sent = pause.Frame();
    EXPECT_EQ(ReadText(base_ / "input"), std::string(sent.begin(), sent.end()));
}

TEST_F(WriterConnectionTest, AWriterOthersCouldReplaceIsNeverStarted) {
    Writer(kReady);
    ::chmod((game_ / "ovwriter").c_str(), 0777);
    WriterOpening opening;
    EXPECT_FALSE(WriterConnection::Open(game_.string(), "launcher", &opening));
    EXPECT_EQ(opening.outcome, WriterOpening::NotWritable);
    EXPECT_NE(opening.reason.find("ovwriter"), std::string::npos) << opening.reason;
    EXPECT_FALSE(fs::exists(base_ / "arguments")) << "pkexec ran";
}

struct EarlyEnd {
    const char* name;
    std::string writer; // the stand-in writer's script
    WriterOpening::Outcome outcome;
    const char* reason; // a part of the reason told to the player
};

class WriterEndsEarly : public WriterConnectionTest,
                        public testing::WithParamInterface<EarlyEnd> {};

TEST_P(WriterEndsEarly, IsToldAsTheElevationBoxesTellIt) {
    Writer(GetParam().writer);
    WriterOpening opening;
    EXPECT_FALSE(WriterConnection::Open(game_.string(), "launcher", &opening));
    EXPECT_EQ(opening.outcome, GetParam().outcome);
    EXPECT_NE(opening.reason.find(GetParam().reason), std::string::npos) << opening.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WriterEndsEarly,
    testing::Values(
        // pkexec's own ends: the authentication dismissed, or not allowed.
        EarlyEnd{"Dismissed", "exit 126\n", WriterOpening::Refused, "dismissed or failed"},
        EarlyEnd{"NotAuthorized", "exit 127\n", WriterOpening::Refused, "not authorized"},
        // The writer refuses its folder, with its reason.
        EarlyEnd{"WriterRefuses",
                 "printf '\\015\\000\\000\\000\\101\\010\\000\\000\\000too open'\nexit 1\n",
                 WriterOpening::NotWritable, "too open"},
        EarlyEnd{"WriterEndsSilently", "exit 3\n", WriterOpening::Refused, "with code 3"},
        EarlyEnd{"WriterSaysSomethingElse", "printf '\\001\\000\\000\\000\\102'\n",
                 WriterOpening::Refused, "unexpected first message 66"}),
    [](const testing::TestParamInfo<EarlyEnd>& info) { return info.param.name; });

} // namespace
