/*
 * Tests the naming and clean-up of download temporaries. TemporaryTemplate appends a fixed marker
 * and six X characters to a path, in the form that mkstemp fills in. IsTemporaryName accepts a
 * folder entry only when it is the given file name followed by that marker and exactly six letters
 * or digits. RemoveStaleTemporaries deletes the matching regular files beside the file and returns
 * how many it removed.
 */
#include "fetchlet/DownloadTemporary.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace fetchlet {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::ScratchFolder;
using testing_support::WriteBytes;

TEST(DownloadTemporaryTest, NamesThatMkstempGivesTheTemplate) {
    std::string made = TemporaryTemplate("/tmp/ovlauncher.exe");
    EXPECT_EQ(made, "/tmp/ovlauncher.exe.~tavro2-XXXXXX");
    ScratchFolder folder;
    for (int i = 0; i < 20; ++i) {
        std::string name = TemporaryTemplate(folder / "ovlauncher.exe");
        // mkstemp replaces the six X characters in the buffer in place. Whatever name it picks
        // must then be recognised as a temporary.
        const int fd = ::mkstemp(name.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_TRUE(IsTemporaryName(fs::path(name).filename().string(), "ovlauncher.exe")) << name;
    }

    // Rejected forms: five or seven characters after the marker, a dash or dot among the six, an
    // underscore or missing dot in the marker, a name that differs in case or has extra letters,
    // and a non-ASCII byte pair in place of the last character.
    const struct {
        const char* entry;
        bool temporary;
    } cases[] = {
        {"ovlauncher.exe.~tavro2-hCrz6I", true},
        {"ovlauncher.exe.~tavro2-000000", true},
        {"ovlauncher.exe.~tavro2-hCrz6", false},
        {"ovlauncher.exe.~tavro2-hCrz6I7", false},
        {"ovlauncher.exe.~tavro2-hC-z6I", false},
        {"ovlauncher.exe.~tavro2-hCrz6.", false},
        {"ovlauncher.exe.~tavro2_hCrz6I", false},
        {"ovlauncher.exe~tavro2-hCrz6I", false},
        {"Ovlauncher.exe.~tavro2-hCrz6I", false},
        {"ovlauncher.exe", false},
        {"xovlauncher.exe.~tavro2-hCrz6I", false},
        {"launcher.exe.~tavro2-hCrz6I", false},
        {"ovlauncher.exe.~tavro2-hCrz6\xC3\xA9", false},
        // The player's own copies, however much they look like a download.
        {"ovlauncher.exe.backup", false},
        {"ovlauncher.exe.hCrz6I", false},
        {"ovlauncher.exe.000000", false},
        {"ovlauncher.exe.~tavro", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTemporaryName(c.entry, "ovlauncher.exe"), c.temporary) << c.entry;
    // With an empty file name, an entry made of only the marker and six characters is still
    // refused.
    EXPECT_FALSE(IsTemporaryName(".~tavro2-hCrz6I", ""));
}

TEST(DownloadTemporaryTest, RemovesOnlyTheStaleTemporariesOfTheFile) {
    ScratchFolder game;
    ScratchFolder outside;
    const std::string path = game / "ovlauncher.exe";
    WriteBytes(path, "the launcher");
    WriteBytes(game / "ovlauncher.exe.~tavro2-hCrz6I", "half a launcher");
    WriteBytes(game / "ovlauncher.exe.~tavro2-Ab12Z9", "");
    // The player's look-alikes and other files' temporaries stay, and so
    // does what is not a regular file.
    const std::set<std::string> players{"ovlauncher.exe.backup",
                                        "ovlauncher.exe.hCrz6I",
                                        "ovlauncher.exe.~tavro2-hCrz6",
                                        "ovlauncher.exe.~tavro2-hCrz6I7",
                                        "ovlauncher.exe.~tavro2-hC-z6I",
                                        "launcher.dll.~tavro2-hCrz6I",
                                        "player.txt"};
    for (const std::string& name : players)
        WriteBytes(game / name, "kept: " + name);
    // A folder, a symlink to a file outside and a dangling symlink all carry a valid temporary
    // name. They must stay, because only regular files are removed and no link is followed.
    fs::create_directory(game / "ovlauncher.exe.~tavro2-fOlDeR");
    WriteBytes(game / "ovlauncher.exe.~tavro2-fOlDeR/inside", "kept");
    WriteBytes(outside / "target", "not ours");
    fs::create_symlink(outside / "target", game / "ovlauncher.exe.~tavro2-LiNk01");
    fs::create_symlink(outside / "missing", game / "ovlauncher.exe.~tavro2-DeAdL1");
    std::set<std::string> kept{"ovlauncher.exe", "ovlauncher.exe.~tavro2-fOlDeR",
                               "ovlauncher.exe.~tavro2-LiNk01", "ovlauncher.exe.~tavro2-DeAdL1"};
    kept.insert(players.begin(), players.end());

    // 2 counts the two regular-file temporaries; the empty one counts as well.
    EXPECT_EQ(RemoveStaleTemporaries(path), 2);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(game.Path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(ReadBytes(path), "the launcher");
    EXPECT_EQ(ReadBytes(outside / "target"), "not ours");
    EXPECT_EQ(ReadBytes(game / "ovlauncher.exe.~tavro2-fOlDeR/inside"), "kept");
    for (const std::string& name : players)
        EXPECT_EQ(ReadBytes(game / name), "kept: " + name);

    // Nothing left to remove, and a missing folder is no error.
    EXPECT_EQ(RemoveStaleTemporaries(path), 0);
    // A second run finds nothing, and a folder that does not exist yields 0 rather than an error.
    EXPECT_EQ(RemoveStaleTemporaries(game / "missing/ovlauncher.exe"), 0);
}

} // namespace
} // namespace fetchlet
