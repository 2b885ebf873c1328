// Frames between the player's programs and the folder writer: what goes in
// comes out, and the writer's reader of commands ends on anything else.
#include "platform/UniqueFd.h"
#include "worker/WriterCommand.h"
#include "worker/WriterFields.h"
#include "worker/WriterFrame.h"
#include "worker/WriterFrameReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using writer::Message;
using writer::WriterCommand;

// A connected pair: what is written to `in` is read from `out`.
struct Channel {
    // Both socket ends can read and write; by convention here, the test writes to in and reads
    // from out.
    platform::UniqueFd out;
    platform::UniqueFd in;

    Channel() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        out.reset(fds[0]);
        in.reset(fds[1]);
    }
    // A failed write returns only from this helper, not from the test.
    void Write(const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(writer::WriteFrame(in.get(), bytes));
    }
    // Bytes still unread on the reading side.
    std::size_t Unread() {
        // MSG_DONTWAIT makes recv fail instead of blocking once nothing is left, which ends the
        // loop; a closed peer ends it with 0.
        int count = 0;
        char buffer[4096];
        ssize_t got;
        while ((got = ::recv(out.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            count += static_cast<int>(got);
        return static_cast<std::size_t>(count);
    }
};

// Each value keeps only its low 8 bits, so a list can mix byte values and characters.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

TEST(WriterFrames, EveryFieldKindComesBackAsSent) {
    Channel channel;
    // The Korean text checks multi-byte UTF-8 strings; the empty string checks a zero-length
    // string field.
    channel.Write(writer::WriterFrame(Message::Critical)
                      .U8(0xfe)
                      .U32(0xdeadbeef)
                      .I32(-7)
                      .I64(-1234567890123LL)
                      .F32(0.25f)
                      .F64(-1.5e300)
                      .String("게임 폴더")
                      .String("")
                      .Bytes());
    const writer::ReceivedFrame frame =
        writer::WriterFrameReader(channel.out.get(), writer::kMaxEventPayload).Next();
    ASSERT_TRUE(frame.ok()) << frame.reason;
    EXPECT_EQ(frame.type, Message::Critical);
    writer::WriterFields fields(frame.fields);
    std::uint8_t u8 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    float f32 = 0;
    double f64 = 0;
    std::string text;
    // Starts as "x" so that reading the empty string must really overwrite it.
    std::string empty = "x";
    // Fields are read in the same order they were written, since the frame carries no field names.
    ASSERT_TRUE(fields.U8(u8) && fields.U32(u32) && fields.I32(i32) && fields.I64(i64) &&
                fields.F32(f32) && fields.F64(f64) && fields.String(text) && fields.String(empty));
    EXPECT_TRUE(fields.AtEnd());
    EXPECT_EQ(u8, 0xfe);
    EXPECT_EQ(u32, 0xdeadbeef);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(i64, -1234567890123LL);
    EXPECT_EQ(f32, 0.25f);
    EXPECT_EQ(f64, -1.5e300);
    EXPECT_EQ(text, "게임 폴더");
    EXPECT_EQ(empty, "");
}

TEST(WriterFrames, FieldsDecodeOnlyWhenTheyUseTheWholeFrame) {
    // Five bytes: four for the U32, leaving one over.
    const std::vector<std::uint8_t> fields = Bytes({1, 0, 0, 0, 7});
    writer::WriterFields shorter(fields);
    std::uint32_t value = 0;
    ASSERT_TRUE(shorter.U32(value));
    EXPECT_FALSE(shorter.AtEnd()) << "a byte is left over";

    writer::WriterFields longer(fields);
    std::int64_t wide = 0;
    // Eight bytes are needed and only five are there; the failed read leaves the position short of
    // the end.
    EXPECT_FALSE(longer.I64(wide));
    EXPECT_FALSE(longer.AtEnd());

    // A string whose count runs past the frame.
    const std::vector<std::uint8_t> text = Bytes({9, 0, 0, 0, 'a', 'b'});
    writer::WriterFields overlong(text);
    std::string read;
    EXPECT_FALSE(overlong.String(read));
    EXPECT_FALSE(overlong.AtEnd());
}

TEST(WriterFrames, ThePlayersReaderRefusesAFrameAboveItsBoundUnread) {
    Channel channel;
    // Read as a little-endian length, the way lengths are written here, these four bytes give
    // 0x00100001, which is 1048577 and above the event bound.
    channel.Write(Bytes({0x01, 0x00, 0x10, 0x00}));
    channel.Write(std::vector<std::uint8_t>(64, 'x'));
    const writer::ReceivedFrame frame =
        writer::WriterFrameReader(channel.out.get(), writer::kMaxEventPayload).Next();
    EXPECT_EQ(frame.status, writer::ReceivedFrame::Oversized) << frame.reason;
    // All 64 following bytes are still there, so the reader stopped after the length.
    EXPECT_EQ(channel.Unread(), 64u) << "nothing of the frame is read once its length is refused";
}

TEST(WriterCommands, EachCommandComesBackAsSent) {
    auto command = [](Message type) {
        WriterCommand made;
        made.type = type;
        return made;
    };
    std::vector<WriterCommand> commands;
    // Commands that carry no field.
    for (Message type : {Message::Pause, Message::Unpause, Message::Abort,
                         Message::RemoveLauncherDir, Message::FetchMiniDownloader})
        commands.push_back(command(type));
    // Each flag command is sent with both values.
    for (Message type : {Message::SpeedDown, Message::TorrentInfoView, Message::TorrentPeerView,
                         Message::SaveTorrentSettings, Message::LoadTorrentSettings,
                         Message::UpdateLauncherFiles}) {
        for (bool on : {false, true}) {
            WriterCommand flag = command(type);
            flag.on = on;
            commands.push_back(flag);
        }
    }
    // Begin in each of modes 0, 1 and 2, with firstRun set only in mode 1.
    for (std::uint8_t mode : {0, 1, 2}) {
        WriterCommand begin = command(Message::Begin);
        begin.mode = mode;
        begin.firstRun = mode == 1;
        commands.push_back(begin);
    }
    WriterCommand answer = command(Message::Answer);
    answer.answer = 0x00400000;
    commands.push_back(answer);

    Channel channel;
    for (const WriterCommand& sent : commands) {
        // Each command must fit within the bound that the writer's reader enforces.
        ASSERT_LE(sent.Frame().size(), writer::kMaxCommandFrame);
        channel.Write(sent.Frame());
    }
    // Closing the writing side after the last command makes the reader end cleanly instead of
    // waiting.
    channel.in.reset();
    writer::WriterCommandReader reader(channel.out.get());
    for (const WriterCommand& sent : commands) {
        const std::optional<WriterCommand> got = reader.Next();
        ASSERT_TRUE(got) << reader.EndReason();
        EXPECT_EQ(got->type, sent.type);
        EXPECT_EQ(got->mode, sent.mode);
        EXPECT_EQ(got->firstRun, sent.firstRun);
        EXPECT_EQ(got->on, sent.on);
        EXPECT_EQ(got->answer, sent.answer);
    }
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.EndReason(), "the other side closed");
}

// Hostile input to the writer: each ends its reading, with the reason.
struct HostileInput {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason; // a part of the end's reason
};

class WriterReaderRefuses : public testing::TestWithParam<HostileInput> {};

TEST_P(WriterReaderRefuses, AndEnds) {
    const HostileInput& input = GetParam();
    Channel channel;
    // A good command first: the reader takes it, then meets the input.
    WriterCommand pause;
    pause.type = Message::Pause;
    channel.Write(pause.Frame());
    // EarlyClose has no bytes, so the end comes right after the good command.
    if (!input.bytes.empty())
        channel.Write(input.bytes);
    // The player's side closes after the input: a reader that took in more
    // than the frame it refuses would tell that end instead.
    channel.in.reset();
    writer::WriterCommandReader reader(channel.out.get());
    ASSERT_TRUE(reader.Next());
    EXPECT_FALSE(reader.Next());
    EXPECT_NE(reader.EndReason().find(input.reason), std::string::npos) << reader.EndReason();
    // Once ended, the reader returns nothing more, even if bytes remained unread.
    EXPECT_FALSE(reader.Next()) << "the reading stays ended";
}

// Lengths are four little-endian bytes followed by a type byte. "GET " read as a length is far
// above the 12-byte bound; 13 is one past it; 0 leaves no room for a type. {2, 0, 0, 0, 3, 0} is
// type 3 with one byte it does not take; {4, 0, 0, 0, 2, 1, 0, 0} gives the answer only three
// bytes. Mode 3 lies outside 0 to 2, and a flag of 2 is neither 0 nor 1. A length of 5 with two
// bytes, or two of the four length bytes, ends inside a frame.
INSTANTIATE_TEST_SUITE_P(
    Hostile, WriterReaderRefuses,
    testing::Values(
        HostileInput{"Garbage", Bytes({'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}),
                     "bytes (at most 12)"},
        HostileInput{"OversizedLength", Bytes({0xff, 0xff, 0xff, 0xff, 1}), "at most 12"},
        HostileInput{"JustAboveTheBound",
                     Bytes({13, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "at most 12"},
        HostileInput{"ZeroLength", Bytes({0, 0, 0, 0}), "a frame of 0 bytes"},
        HostileInput{"UnknownType", Bytes({1, 0, 0, 0, 200}), "type 200"},
        HostileInput{"AWritersMessage", Bytes({1, 0, 0, 0, 64}), "type 64"},
        HostileInput{"CommandWithAByteTooMany", Bytes({2, 0, 0, 0, 3, 0}), "type 3 with 1"},
        HostileInput{"AnswerTooShort", Bytes({4, 0, 0, 0, 2, 1, 0, 0}), "type 2 with 3"},
        HostileInput{"BeginInAnUnknownMode", Bytes({3, 0, 0, 0, 1, 3, 0}), "type 1"},
        HostileInput{"AFlagThatIsNoFlag", Bytes({2, 0, 0, 0, 5, 2}), "type 5"},
        HostileInput{"TruncatedFrame", Bytes({5, 0, 0, 0, 2, 1}), "closed within a frame"},
        HostileInput{"TruncatedLength", Bytes({5, 0}), "closed within a frame length"},
        HostileInput{"EarlyClose", {}, "the other side closed"}),
    [](const testing::TestParamInfo<HostileInput>& info) { return info.param.name; });

} // namespace
