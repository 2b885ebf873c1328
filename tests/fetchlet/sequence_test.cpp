// The update sequence of the dialog in this process, driven by idle events
// that the test delivers itself.
#include "fetchlet/FetchletDlg.h"
#include "fetchlet/MessageBoxes.h"

#include "platform/LauncherFileListBound.h"
#include "platform/NamedMutex.h"
#include "tests/fetchlet/WxTestSupport.h"
#include "tests/transfer/FramingResponses.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/RawHttpServer.h"
#include "tests/transfer/ScopedInetTimeouts.h"
#include "tests/transfer/ScratchFolder.h"
#include "tests/transfer/StallingResponses.h"

#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fetchlet {
namespace {

// A box as a modal box of the toolkit behaves: while it is open, its own
// event loop keeps delivering idle events to every window. It then answers
// with `answer`.
class IdleDeliveringBoxes final : public MessageBoxes {
public:
    IdleDeliveringBoxes(int answer, std::function<void()> whileOpen)
        : answer_(answer), whileOpen_(std::move(whileOpen)) {}

    int Show(const wxString& text, const wxString& caption, long, wxWindow*) override {
        shown.push_back(caption.utf8_string() + ": " + text.utf8_string());
        ++open_;
        mostOpenAtOnce = std::max(mostOpenAtOnce, open_);
        // A box opened inside another one answers at once, so that the
        // test ends even when boxes open over each other.
        if (open_ == 1) {
            for (int pass = 0; pass < 20; ++pass)
                wxTheApp->ProcessIdle();
            whileOpen_();
        }
        --open_;
        return answer_;
    }

    std::vector<std::string> shown;
    int mostOpenAtOnce = 0;

private:
    int answer_;
    std::function<void()> whileOpen_;
    int open_ = 0;
};

// Boxes that answer at once and leave what they showed in a record that
// outlives the dialog.
class RecordingBoxes final : public MessageBoxes {
public:
    explicit RecordingBoxes(std::vector<std::string>& shown) : shown_(shown) {}

    int Show(const wxString& text, const wxString& caption, long, wxWindow*) override {
        shown_.push_back(caption.utf8_string() + ": " + text.utf8_string());
        return wxOK;
    }

private:
    std::vector<std::string>& shown_;
};

class SequenceTest : public testing::Test {
protected:
    void SetUp() override {
        fetchlet_test::StartToolkit();
        std::filesystem::create_directory(folder_ / "run");
        std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directory(folder_ / "game");
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        previousRuntime_ = runtime ? runtime : "";
        hadRuntime_ = runtime != nullptr;
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
    }
    void TearDown() override {
        if (dialog_)
            dialog_->Destroy();
        // The destroyed dialog goes in the next idle pass.
        wxTheApp->ProcessIdle();
        if (hadRuntime_)
            ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    // A dialog with the given boxes, about to start in the game folder; the
    // information server is a port that nothing listens on.
    void MakeDialog(std::unique_ptr<MessageBoxes> boxes) {
        dialog_ = new FetchletDlg("FetchletDlg", wxSize(400, 300), std::move(boxes));
        dialog_->SetBaseFolder(folder_ / "game");
        dialog_->SetBaseUrl("http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) +
                            "/info/");
    }

    // Delivers idle events until `done` holds; false when it did not within
    // `passes` passes.
    static bool IdleUntil(const std::function<bool()>& done, int passes) {
        for (int pass = 0; pass < passes && !done(); ++pass)
            wxTheApp->ProcessIdle();
        return done();
    }

    // Runs a dialog whose information server is `server` in an emptied game
    // folder until it ends; answers the boxes it showed.
    std::vector<std::string> RunAgainst(const testing_support::RawHttpServer& server) {
        std::filesystem::remove_all(folder_ / "game");
        std::filesystem::create_directory(folder_ / "game");
        std::vector<std::string> shown;
        MakeDialog(std::make_unique<RecordingBoxes>(shown));
        dialog_->SetBaseUrl(server.Url("/info/"));

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (dialog_ && std::chrono::steady_clock::now() < deadline) {
            wxTheApp->ProcessIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(dialog_) << "the dialog did not end";
        return shown;
    }

    testing_support::ScratchFolder folder_;
    wxWeakRef<FetchletDlg> dialog_;
    std::string previousRuntime_;
    bool hadRuntime_ = false;
};

TEST_F(SequenceTest, RunningBoxOpensOnceAndTheSequenceWaitsForItsAnswer) {
    const platform::NamedMutex held = platform::NamedMutex::Create("Tavro2");
    ASSERT_TRUE(held.isValid());
    std::string statusWhileOpen = "(never open)";
    std::size_t filesWhileOpen = 0;
    auto boxes = std::make_unique<IdleDeliveringBoxes>(wxCANCEL, [&] {
        statusWhileOpen = dialog_ ? dialog_->StatusText() : "(dialog gone)";
        const std::filesystem::directory_iterator game(folder_ / "game");
        filesWhileOpen = static_cast<std::size_t>(std::distance(begin(game), end(game)));
    });
    const IdleDeliveringBoxes* record = boxes.get();
    MakeDialog(std::move(boxes));

    wxTheApp->ProcessIdle(); // the first step: the run mutex

    ASSERT_TRUE(dialog_);
    EXPECT_EQ(record->mostOpenAtOnce, 1) << "the box opened over itself";
    EXPECT_EQ(record->shown.size(), 1u);
    ASSERT_FALSE(record->shown.empty());
    EXPECT_EQ(record->shown[0],
              "경고: \"TAVRO2\" 프로그램이 이미 실행 중 입니다. 프로그램을 종료 하시겠습니까?");
    EXPECT_EQ(statusWhileOpen, "") << "a download started while the box was open";
    EXPECT_EQ(filesWhileOpen, 0u) << "a download started while the box was open";

    // Cancel: the sequence goes on and fetches the list.
    EXPECT_TRUE(
        IdleUntil([&] { return dialog_ && dialog_->StatusText() == "minilauncher.lst"; }, 20));
    EXPECT_EQ(record->shown.size(), 1u);
}

// The list is downloaded no further than its readers read it, whatever the
// headers of its response say: the download fails, and nothing past the
// bound is stored, under the list's name or any other.
TEST_F(SequenceTest, ListDownloadStopsAtTheBound) {
    const std::string body(3 * platform::kMaxLauncherFileListBytes, '#');
    for (const testing_support::RawResponse& response :
         testing_support::ResponsesPastABound(body)) {
        SCOPED_TRACE(response.name);
        const testing_support::RawHttpServer server(response.bytes);

        const std::vector<std::string> shown = RunAgainst(server);

        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("오류: ", 0), 0u) << shown[0];
        EXPECT_EQ(server.RequestLines(),
                  std::vector<std::string>{"GET /info/minilauncher.lst HTTP/1.1"});
        EXPECT_FALSE(std::filesystem::exists(folder_ / "game/minilauncher.lst"));
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / "game"))
            EXPECT_LE(entry.file_size(), platform::kMaxLauncherFileListBytes) << entry.path();
    }
}

// A list response that frames its body in two ways, or a part that answers
// no range asked, is refused by the download, as a download that failed,
// and nothing of it is stored.
TEST_F(SequenceTest, ListReadTwoWaysOrAPartUnaskedIsADownloadFailure) {
    for (const testing_support::RawResponse& response :
         testing_support::ResponsesRefusedWhole(std::string(5000, '#'))) {
        SCOPED_TRACE(response.name);
        const testing_support::RawHttpServer server(response.bytes);

        const std::vector<std::string> shown = RunAgainst(server);

        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("오류: 다운로드를 실패 했습니다.", 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find("Error:12152"), std::string::npos) << shown[0];
        EXPECT_EQ(server.RequestLines(),
                  std::vector<std::string>{"GET /info/minilauncher.lst HTTP/1.1"});
        EXPECT_TRUE(std::filesystem::is_empty(folder_ / "game"));
    }
}

// A stalled list download ends with the time-out, as a download that failed.
TEST_F(SequenceTest, StalledListDownloadEndsWithTheTimeout) {
    const testing_support::ScopedInetTimeouts timeouts(2000, 20000, 1000);
    for (const testing_support::StallingResponse& stall :
         testing_support::StallingResponses(std::chrono::milliseconds(20))) {
        SCOPED_TRACE(stall.name);
        const testing_support::RawHttpServer server(stall.response, stall.drip);

        const std::vector<std::string> shown = RunAgainst(server);

        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("오류: 다운로드를 실패 했습니다.", 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find("Error:12002"), std::string::npos) << shown[0];
        EXPECT_EQ(server.RequestLines(),
                  std::vector<std::string>{"GET /info/minilauncher.lst HTTP/1.1"});
        EXPECT_TRUE(std::filesystem::is_empty(folder_ / "game"));
    }
}

} // namespace
} // namespace fetchlet
