#include "fetchlet/DownloadTemporary.h"
#include "fetchlet/LauncherFileList.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <ostream>
#include <unistd.h>

namespace fetchlet {

// Lets gtest print queue items when comparing queues.
std::ostream& operator<<(std::ostream& out, const DownloadItem& item) {
    return out << "{" << item.url << ", " << item.localPath << ", " << item.crc << "}";
}

namespace {

using testing_support::ScratchFolder;
using testing_support::WriteBytes;

// The prefix that every queued URL starts with.
constexpr char kUrl[] = "http://127.0.0.1:8080/info/";

class LauncherFileListTest : public testing::Test {
protected:
    // Reads `entries` (the inside of the root element) into a fresh queue.
    bool Read(const std::string& entries, std::deque<DownloadItem>& queue, std::string& error) {
        // Wraps `entries` in the XML header and the <update> root, so each test writes only the
        // entries it needs.
        WriteBytes(folder_ / "minilauncher.lst",
                   "<?xml version=\"1.0\"?>\n<update>" + entries + "</update>\n");
        return ReadLauncherFileList(folder_ / "minilauncher.lst", kUrl, Base(), queue, error);
    }
    std::string Base() const { return folder_.Path(); }

    ScratchFolder folder_;
};

// The queue keeps list order and drops both tavro2.exe entries. CRCs are read as hex with or
// without "0x", in any case. "./extra//x.dll" becomes extra/x.dll, while the URL takes only the
// last part of the name ("bin/launcher.exe" becomes "launcher.exe_").
TEST_F(LauncherFileListTest, ListToQueue) {
    std::deque<DownloadItem> queue;
    std::string error;
    ASSERT_TRUE(Read(R"(<file name="tavro2.exe" crc="1234"/>
                        <file name="ovlauncher.exe" crc="0x89abCDEF"/>
                        <file name="bin/launcher.exe" crc="1A2b"/>
                        <file name="LAUNCHER.EXE" crc="0"/>
                        <file name="tools/tavro2.exe" crc="5"/>
                        <file name="data/skin pack#1.dat" crc="ff"/>
                        <file name="./extra//x.dll" crc="7"/>
                        <other name="ignored.dll" crc="1"/>
                        <file name="한글.txt" crc="2"/>)",
                     queue, error))
        << error;
    const std::string b = Base();
    const std::deque<DownloadItem> expected{
        {std::string(kUrl) + "ovlauncher.exe_", b + "/ovlauncher.exe", 0x89ABCDEF},
        {std::string(kUrl) + "launcher.exe_", b + "/bin/launcher.exe", 0x1A2B},
        {std::string(kUrl) + "LAUNCHER.EXE", b + "/LAUNCHER.EXE", 0}, // "*.exe" is case-sensitive
        {std::string(kUrl) + "skin%20pack%231.dat", b + "/data/skin pack#1.dat", 0xFF},
        {std::string(kUrl) + "x.dll", b + "/extra/x.dll", 7},
        {std::string(kUrl) + "%ED%95%9C%EA%B8%80.txt", b + "/한글.txt", 2},
    };
    EXPECT_EQ(queue, expected);
}

// A list holding only its own program is still read successfully; the queue is just empty.
TEST_F(LauncherFileListTest, OnlyItsOwnProgramListed) {
    std::deque<DownloadItem> queue;
    std::string error;
    ASSERT_TRUE(Read(R"(<file name="tavro2.exe" crc="0"/>)", queue, error)) << error;
    EXPECT_TRUE(queue.empty());
}

// Each bad entry follows a good one; the read fails and queues nothing, including good.dll.
// "100000000" is nine hex digits, more than 32 bits. Names are refused if they are empty,
// absolute, escape upward, use backslashes or drive letters, or end in a slash. Duplicates are
// found after normalising.
TEST_F(LauncherFileListTest, RefusedLists) {
    const struct {
        const char* entries;
        const char* error;
    } cases[] = {
        {R"(<file crc="1"/>)", "loading \"name attribute\" failed."},
        {R"(<file name="a.dll"/>)", "loading \"crc attribute\" failed."},
        {R"(<file name="a.dll" crc="12345678Z"/>)", "wxString::ToULong() failed."},
        {R"(<file name="a.dll" crc=""/>)", "wxString::ToULong() failed."},
        {R"(<file name="a.dll" crc="100000000"/>)", "wxString::ToULong() failed."},
        {R"(<file name="" crc="1"/>)", "refused file name \"\"."},
        {R"(<file name="/etc/passwd" crc="1"/>)", "refused file name \"/etc/passwd\"."},
        {R"(<file name="../outside.dll" crc="1"/>)", "refused file name \"../outside.dll\"."},
        {R"(<file name="a/../../b.dll" crc="1"/>)", "refused file name \"a/../../b.dll\"."},
        {R"(<file name="..\evil.dll" crc="1"/>)", "refused file name \"..\\evil.dll\"."},
        {R"(<file name="bin\x.dll" crc="1"/>)", "refused file name \"bin\\x.dll\"."},
        {R"(<file name="C:x.dll" crc="1"/>)", "refused file name \"C:x.dll\"."},
        {R"(<file name="c:/x.dll" crc="1"/>)", "refused file name \"c:/x.dll\"."},
        {R"(<file name="bin/" crc="1"/>)", "refused file name \"bin/\"."},
        {R"(<file name="./" crc="1"/>)", "refused file name \"./\"."},
        {R"(<file name="../tavro2.exe" crc="1"/>)", "refused file name \"../tavro2.exe\"."},
        {R"(<file name="a.dll" crc="1"/><file name="./a.dll" crc="2"/>)",
         "file \"a.dll\" listed twice."},
        {R"(<file name="bin/a.dll" crc="1"/><file name="bin//a.dll" crc="1"/>)",
         "file \"bin/a.dll\" listed twice."},
    };
    for (const auto& c : cases) {
        std::deque<DownloadItem> queue;
        std::string error;
        EXPECT_FALSE(
            Read(std::string(R"(<file name="good.dll" crc="1"/>)") + c.entries, queue, error))
            << c.entries;
        EXPECT_EQ(error, c.error) << c.entries;
        EXPECT_TRUE(queue.empty()) << c.entries << ": nothing is queued from a refused list";
    }
}

// The check follows links: "alias" points to a folder inside the base and is accepted. "bin"
// points outside, and file.dll links to a file outside that does not exist yet; both are refused.
TEST_F(LauncherFileListTest, NameThroughALinkOutOfTheFolder) {
    ScratchFolder outside;
    std::filesystem::create_directory_symlink(outside.Path(), folder_ / "bin");
    std::filesystem::create_directory(folder_ / "inner");
    std::filesystem::create_directory_symlink(folder_ / "inner", folder_ / "alias");
    std::filesystem::create_symlink(outside / "target.dll", folder_ / "file.dll");

    std::deque<DownloadItem> queue;
    std::string error;
    EXPECT_TRUE(Read(R"(<file name="alias/x.dll" crc="1"/>)", queue, error)) << error;
    for (const char* name : {"bin/x.dll", "file.dll"}) {
        queue.clear();
        error.clear();
        EXPECT_FALSE(Read(std::string("<file name=\"") + name + "\" crc=\"1\"/>", queue, error));
        EXPECT_EQ(error, std::string("refused file name \"") + name + "\".");
    }
}

// A missing file and malformed XML both report the path as failing to load; a readable file with
// the wrong root reports the missing update node.
TEST_F(LauncherFileListTest, UnreadableLists) {
    std::deque<DownloadItem> queue;
    std::string error;
    EXPECT_FALSE(ReadLauncherFileList(folder_ / "missing.lst", kUrl, Base(), queue, error));
    EXPECT_EQ(error, "loading \"" + (folder_ / "missing.lst") + "\" failed.");

    WriteBytes(folder_ / "other.lst", "<files><file name=\"a\" crc=\"1\"/></files>");
    EXPECT_FALSE(ReadLauncherFileList(folder_ / "other.lst", kUrl, Base(), queue, error));
    EXPECT_EQ(error, "loading \"update node\" failed.");

    WriteBytes(folder_ / "broken.lst", "<update><file name=\"a\" crc=\"1\"></update>");
    EXPECT_FALSE(ReadLauncherFileList(folder_ / "broken.lst", kUrl, Base(), queue, error));
    EXPECT_EQ(error, "loading \"" + (folder_ / "broken.lst") + "\" failed.");
    EXPECT_TRUE(queue.empty());
}

// The size bound counts bytes of the file, padding included: exactly kMaxLauncherFileListBytes
// (1048576, as the message shows) is read, and one more byte is refused before parsing.
TEST_F(LauncherFileListTest, ListsBeyondTheBoundAreRefusedUnread) {
    const std::string head = "<?xml version=\"1.0\"?>\n<update><file name=\"a.dll\" crc=\"1\"/>";
    const std::string tail = "</update>\n";
    // Padded with blanks up to exactly `size` bytes.
    const auto listOf = [&](std::size_t size) {
        // Fills the gap between head and tail with spaces, so the file is exactly `size` bytes.
        return head + std::string(size - head.size() - tail.size(), ' ') + tail;
    };
    const std::string path = folder_ / "minilauncher.lst";

    std::deque<DownloadItem> queue;
    std::string error;
    WriteBytes(path, listOf(kMaxLauncherFileListBytes));
    EXPECT_TRUE(ReadLauncherFileList(path, kUrl, Base(), queue, error)) << error;
    EXPECT_EQ(queue.size(), 1u);

    queue.clear();
    WriteBytes(path, listOf(kMaxLauncherFileListBytes + 1));
    EXPECT_FALSE(ReadLauncherFileList(path, kUrl, Base(), queue, error));
    EXPECT_EQ(error, "\"" + path + "\" is larger than 1048576 bytes.");
    EXPECT_TRUE(queue.empty());
}

// Each path part must fit NAME_MAX. The last part must fit with the temporary's suffix added, and
// the whole path, with base folder, slash, suffix and terminating NUL, must fit PATH_MAX.
TEST_F(LauncherFileListTest, NamesTooLongForTheFolderAndTheirTemporaries) {
    const long nameMax = ::pathconf(Base().c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 16);
    const auto longName = [](std::size_t length, const std::string& end) {
        return std::string(length - end.size(), 'n') + end;
    };
    // The file's temporary adds its suffix to its name.
    const std::size_t fileMax = static_cast<std::size_t>(nameMax) - kTemporarySuffixLength;
    // PATH_MAX less the terminating NUL, the base, the slash after it and the temporary's suffix.
    const std::size_t pathRoom = PATH_MAX - 1 - Base().size() - 1 - kTemporarySuffixLength;
    std::string deep;
    // Stops once fewer than 12 characters remain, so the tail of 'f's is between 1 and 11 long;
    // the longest part never nears NAME_MAX.
    while (deep.size() + 12 <= pathRoom) // leaves 1 to 11 characters for the file
        deep += "dddddddddd/";
    const struct {
        std::string name;
        bool fits;
    } cases[] = {
        {longName(fileMax, ".dll"), true},
        {longName(fileMax + 1, ".dll"), false},
        {longName(static_cast<std::size_t>(nameMax), "") + "/a.dll", true},
        {longName(static_cast<std::size_t>(nameMax) + 1, "") + "/a.dll", false},
        {deep + std::string(pathRoom - deep.size(), 'f'), true},
        {deep + std::string(pathRoom - deep.size() + 1, 'f'), false},
    };
    // Folder parts get no suffix, so a folder name of exactly nameMax is accepted while a file
    // name must be kTemporarySuffixLength shorter.
    for (const auto& c : cases) {
        std::deque<DownloadItem> queue;
        std::string error;
        const bool read = Read("<file name=\"" + c.name + "\" crc=\"1\"/>", queue, error);
        EXPECT_EQ(read, c.fits) << c.name.size() << ": " << error;
        if (!c.fits) {
            EXPECT_EQ(error, "file name \"" + c.name + "\" is too long.");
            EXPECT_TRUE(queue.empty());
        }
    }
}

// Letters, '.', '_' and '~' pass unchanged; space, '?', '=', '&', '#', '%' and '+' become %XX in
// upper-case hex.
TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(PercentEncode("ovlauncher.exe_"), "ovlauncher.exe_");
    EXPECT_EQ(PercentEncode("a b?c=d&e#f%g+h~i"), "a%20b%3Fc%3Dd%26e%23f%25g%2Bh~i");
}

} // namespace
} // namespace fetchlet
