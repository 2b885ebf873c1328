// Reading the screen in the display tests: what a window draws after an
// earlier read of the same place is seen by the next read.
#include "tests/fetchlet/ScreenPixels.h"
#include "tests/fetchlet/WxTestSupport.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

namespace fetchlet {
namespace {

bool AllOf(const wxImage& image, const wxColour& colour) {
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) != colour.Red() || image.GetGreen(x, y) != colour.Green() ||
                image.GetBlue(x, y) != colour.Blue())
                return false;
    return true;
}

TEST(ScreenPixelsTest, SeesAWindowDrawnAfterAnEarlierRead) {
    fetchlet_test::StartToolkit();
    const wxRect rect(fetchlet_test::ScreenReadingSpot(2), wxSize(120, 60));
    const wxColour colour(12, 200, 34);
    // The place is read before anything is drawn there, as a test waiting for
    // a window does when the window is slow to come.
    const wxImage before = fetchlet_test::ScreenPixels(rect);
    ASSERT_FALSE(AllOf(before, colour));

    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "screen", rect.GetPosition(), rect.GetSize(), wxBORDER_NONE);
    frame->SetBackgroundColour(colour);
    frame->Show();
    const bool seen = fetchlet_test::RunUntil(
        [&] { return AllOf(fetchlet_test::ScreenPixels(rect), colour); }, std::chrono::seconds(20));
    const wxRect at = frame->GetScreenRect();
    frame->Destroy();
    EXPECT_TRUE(seen) << "the frame at " << at.GetX() << "," << at.GetY() << " " << at.GetWidth()
                      << "x" << at.GetHeight() << " was not seen on the screen";
}

TEST(ScreenPixelsTest, PartsOutsideTheScreenAreBlack) {
    fetchlet_test::StartToolkit();
    const wxImage whole = fetchlet_test::WholeScreen();
    ASSERT_GT(whole.GetWidth(), 0);
    const wxImage image = fetchlet_test::ScreenPixels(wxRect(whole.GetWidth() - 2, 0, 6, 3));
    ASSERT_EQ(image.GetSize(), wxSize(6, 3));
    for (int x = 2; x < 6; ++x)
        EXPECT_EQ(image.GetRed(x, 1) + image.GetGreen(x, 1) + image.GetBlue(x, 1), 0) << x;
}

} // namespace
} // namespace fetchlet
