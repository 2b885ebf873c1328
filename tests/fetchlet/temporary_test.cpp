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
    EXPECT_EQ(made, "/tmp/ovlauncher.exe.XXXXXX");
    ScratchFolder folder;
    for (int i = 0; i < 20; ++i) {
        std::string name = TemporaryTemplate(folder / "ovlauncher.exe");
        const int fd = ::mkstemp(name.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_TRUE(IsTemporaryName(fs::path(name).filename().string(), "ovlauncher.exe")) << name;
    }

    const struct {
        const char* entry;
        bool temporary;
    } cases[] = {
        {"ovlauncher.exe.hCrz6I", true},  {"ovlauncher.exe.000000", true},
        {"ovlauncher.exe.hCrz6", false},  {"ovlauncher.exe.hCrz6I7", false},
        {"ovlauncher.exe.hC-z6I", false}, {"ovlauncher.exe.hCrz6.", false},
        {"ovlauncher.exe_hCrz6I", false}, {"Ovlauncher.exe.hCrz6I", false},
        {"ovlauncher.exe", false},        {"xovlauncher.exe.hCrz6I", false},
        {"launcher.exe.hCrz6I", false},   {"ovlauncher.exe.hCrz6\xC3\xA9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTemporaryName(c.entry, "ovlauncher.exe"), c.temporary) << c.entry;
    EXPECT_FALSE(IsTemporaryName(".hCrz6I", ""));
}

TEST(DownloadTemporaryTest, RemovesOnlyTheStaleTemporariesOfTheFile) {
    ScratchFolder game;
    ScratchFolder outside;
    const std::string path = game / "ovlauncher.exe";
    WriteBytes(path, "the launcher");
    WriteBytes(game / "ovlauncher.exe.hCrz6I", "half a launcher");
    WriteBytes(game / "ovlauncher.exe.Ab12Z9", "");
    // Look-alikes and other files' temporaries stay, and so does what is not
    // a regular file.
    for (const char* name :
         {"ovlauncher.exe.hCrz6", "ovlauncher.exe.hCrz6I7", "ovlauncher.exe.hC-z6I",
          "ovlauncher.exe_hCrz6I", "launcher.dll.hCrz6I", "player.txt"})
        WriteBytes(game / name, std::string("kept: ") + name);
    fs::create_directory(game / "ovlauncher.exe.fOlDeR");
    WriteBytes(game / "ovlauncher.exe.fOlDeR/inside", "kept");
    WriteBytes(outside / "target", "not ours");
    fs::create_symlink(outside / "target", game / "ovlauncher.exe.LiNk01");
    fs::create_symlink(outside / "missing", game / "ovlauncher.exe.DeAdL1");
    const std::set<std::string> kept{"ovlauncher.exe",
                                     "ovlauncher.exe.hCrz6",
                                     "ovlauncher.exe.hCrz6I7",
                                     "ovlauncher.exe.hC-z6I",
                                     "ovlauncher.exe_hCrz6I",
                                     "launcher.dll.hCrz6I",
                                     "player.txt",
                                     "ovlauncher.exe.fOlDeR",
                                     "ovlauncher.exe.LiNk01",
                                     "ovlauncher.exe.DeAdL1"};

    EXPECT_EQ(RemoveStaleTemporaries(path), 2);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(game.Path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(ReadBytes(path), "the launcher");
    EXPECT_EQ(ReadBytes(outside / "target"), "not ours");
    EXPECT_EQ(ReadBytes(game / "ovlauncher.exe.fOlDeR/inside"), "kept");

    // Nothing left to remove, and a missing folder is no error.
    EXPECT_EQ(RemoveStaleTemporaries(path), 0);
    EXPECT_EQ(RemoveStaleTemporaries(game / "missing/ovlauncher.exe"), 0);
}

} // namespace
} // namespace fetchlet
