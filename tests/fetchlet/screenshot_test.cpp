// The dialog in the middle of a download from a publisher that sends slowly,
// as the player sees it; the screenshot is written as test output.
#include "fetchlet/BitmapGauge.h"
#include "fetchlet/FetchletDlg.h"
#include "fetchlet/RecordedMessageBoxes.h"

#include "tests/fetchlet/ScreenPixels.h"
#include "tests/fetchlet/WxTestSupport.h"
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScratchFolder.h"

#include <wx/stattext.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fetchlet {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;
using testing_support::WriteBytes;

// Runs the real dialog against a publisher throttled to 400000 per second for the launcher. It
// waits until the dialog shows a download in progress, checks that the gauge and percent label
// agree with the progress, saves a screenshot, then closes the dialog and expects no partial file
// and no box.
TEST(DialogScreenshot, MidDownload) {
    fetchlet_test::StartToolkit();
    ScratchFolder root;
    fs::create_directories(root / "site/info");
    fs::create_directories(root / "game");
    fs::create_directory(root / "run");
    // The runtime folder must be private to the owner, and the dialog's mutexes go there through
    // XDG_RUNTIME_DIR.
    fs::permissions(root / "run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);

    // 6 << 20 is 6291456 bytes, which at 400000 per second takes roughly 15.7 seconds, long enough
    // to catch the download midway.
    const std::string launcher = testing_support::PatternBytes(6 << 20, 3);
    WriteBytes(root / "site/info/ovlauncher.exe_", launcher);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", testing_support::Crc32(launcher));
    WriteBytes(root / "site/info/minilauncher.lst",
               std::string("<update><file name=\"ovlauncher.exe\" crc=\"") + crc + "\"/></update>");
    // About 15 seconds for the launcher.
    testing_support::PublisherProcess publisher(root / "site",
                                                {"/info/ovlauncher.exe_ rate=400000"});

    // wxWeakRef turns null once the dialog is destroyed, which is how the checks below notice that
    // it has closed.
    wxWeakRef<FetchletDlg> dialog(
        new FetchletDlg("FetchletDlg", wxSize(400, 300),
                        std::make_unique<RecordedMessageBoxes>(root / "boxes.txt", "")));
    dialog->SetBaseUrl(publisher.Url("/info/"));
    dialog->SetBaseFolder(root / "game");
    dialog->SetForwardedArguments({});
    dialog->Move(fetchlet_test::ScreenReadingSpot(1));
    dialog->Show();

    // Speed and remaining time known, part of the file in, and shown.
    const auto midDownload = [&] {
        // A closed dialog stops the wait at once; the assertion after RunUntil then reports it.
        if (!dialog)
            return true;
        const std::string& status = dialog->StatusText();
        // Ready when the status names the launcher and has a " | " part, progress lies between 15%
        // and 90%, and the status line already shows the same text.
        return status.rfind("ovlauncher.exe [", 0) == 0 &&
               status.find(" | ") != std::string::npos && dialog->Progress() > 0.15f &&
               dialog->Progress() < 0.9f &&
               dialog->StatusLine()->GetLabel().utf8_string() == status;
    };
    ASSERT_TRUE(fetchlet_test::RunUntil(midDownload, std::chrono::seconds(60)));
    ASSERT_TRUE(dialog) << "the dialog closed early";
    // The gauge is 300 units wide: progress 0.5 gives 150, with the fraction truncated.
    EXPECT_EQ(dialog->Gauge()->value, static_cast<int>(dialog->Progress() * 300));
    // The label rounds to the nearest percent: progress 0.456 gives "46%".
    EXPECT_EQ(dialog->PercentLabel()->GetLabel().utf8_string(),
              std::to_string(std::lround(dialog->Progress() * 100)) + "%");
    // Raising and repainting first ensures the captured area shows the dialog itself.
    dialog->Raise();
    dialog->Update();
    const wxImage shot = fetchlet_test::ScreenPixels(dialog->GetScreenRect());
    ASSERT_TRUE(shot.SaveFile(fetchlet_test::ScreenshotPath("fetchlet_mid_download.png"),
                              wxBITMAP_TYPE_PNG));
    std::printf("status \"%s\" at %.0f%%\n", dialog->StatusText().c_str(),
                dialog->Progress() * 100);

    // Closing stops the download and leaves no partial file behind.
    dialog->Close();
    // Closing must destroy the dialog within 30 seconds, even with the download still under way.
    ASSERT_TRUE(fetchlet_test::RunUntil([&] { return !dialog; }, std::chrono::seconds(30)));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "game"))
        names.push_back(entry.path().filename().string());
    // Only the list remains: the partial launcher download was removed when the dialog closed.
    EXPECT_EQ(names, std::vector<std::string>{"minilauncher.lst"});
    EXPECT_FALSE(fs::exists(root / "boxes.txt"));
}

} // namespace
} // namespace fetchlet
