// The update sequence of the dialog in this process, driven by idle events
// that the test delivers itself.
#include "fetchlet/FetchletDlg.h"
#include "fetchlet/MessageBoxes.h"

#include "platform/NamedMutex.h"
#include "tests/fetchlet/WxTestSupport.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScratchFolder.h"

#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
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

} // namespace
} // namespace fetchlet
