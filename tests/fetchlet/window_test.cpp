/*
 * Tests the dialog's look and its dragging. ShapeWithoutKeyColour must build a region that holds
 * every pixel of an image except those of the exact key colour. The dialog is checked three ways:
 * it takes the picture's size and places its controls; once shown, it puts the picture on the real
 * screen with the key-coloured pixels cut out; and a press-and-drag with the left button moves it
 * by the pointer's motion.
 */
#include "fetchlet/Artwork.h"
#include "fetchlet/BitmapGauge.h"
#include "fetchlet/FetchletDlg.h"
#include "fetchlet/RecordedMessageBoxes.h"
#include "fetchlet/WindowShape.h"

#include "tests/fetchlet/ScreenPixels.h"
#include "tests/fetchlet/WxTestSupport.h"

#include <wx/stattext.h>

#include <gtest/gtest.h>

namespace fetchlet {
namespace {

// Only exact red 255, green 0, blue 255 counts as the key colour; a difference of one in any
// channel does not.
bool IsKey(const wxImage& image, int x, int y) {
    return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 255;
}

void ExpectShapeLeavesOutKeyPixels(const wxImage& image) {
    const wxRegion region = ShapeWithoutKeyColour(image);
    int left = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const bool inside = region.Contains(x, y) == wxInRegion;
            EXPECT_EQ(inside, !IsKey(image, x, y)) << x << ", " << y;
            left += inside ? 0 : 1;
        }
    }
    // The region must not reach past the image on the right or at the bottom.
    EXPECT_FALSE(region.Contains(image.GetWidth(), 0) == wxInRegion);
    EXPECT_FALSE(region.Contains(0, image.GetHeight()) == wxInRegion);
}

TEST(WindowShapeTest, LeavesOutExactlyTheKeyColourPixels) {
    fetchlet_test::StartToolkit();
    wxImage image(20, 10);
    image.SetRGB(wxRect(0, 0, 20, 10), 51, 41, 27);
    // The four corners and two neighbouring pixels are set to the key colour, so runs of more than
    // one pixel are also cut out.
    for (const wxPoint p : {wxPoint(0, 0), wxPoint(19, 0), wxPoint(0, 9), wxPoint(19, 9),
                            wxPoint(7, 4), wxPoint(8, 4)})
        image.SetRGB(p.x, p.y, 255, 0, 255);
    image.SetRGB(wxRect(0, 6, 20, 1), 255, 0, 255); // a whole row
    image.SetRGB(12, 2, 254, 0, 255);               // near the key colour is kept
    image.SetRGB(13, 2, 255, 1, 255);
    ExpectShapeLeavesOutKeyPixels(image);
    // The same rule must hold for the dialog's real background picture.
    ExpectShapeLeavesOutKeyPixels(Artwork::Background().ConvertToImage());
}

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        fetchlet_test::StartToolkit();
        // No base folder: the update sequence stays put.
        dialog_ = new FetchletDlg("FetchletDlg", wxSize(400, 300),
                                  std::make_unique<RecordedMessageBoxes>("/dev/null", ""));
    }
    void TearDown() override { dialog_->Destroy(); }

    FetchletDlg* dialog_ = nullptr;
};

// The dialog was built with 400 by 300 but must take the background picture's size of 364 by 100,
// with no border.
TEST_F(DialogTest, TakesThePicturesSizeAndItsControls) {
    EXPECT_EQ(dialog_->GetSize(), wxSize(364, 100));
    EXPECT_EQ(dialog_->Gauge()->GetPosition(), wxPoint(24, 70));
    EXPECT_EQ(dialog_->Gauge()->GetSize(), wxSize(315, 7));
    EXPECT_EQ(dialog_->PercentLabel()->GetLabel(), "0%");
    EXPECT_EQ(dialog_->StatusLine()->GetLabel(), "");
    EXPECT_TRUE(dialog_->HasFlag(wxBORDER_NONE));
}

TEST_F(DialogTest, ShapeOnScreenShowsThePictureWithoutTheKeyColour) {
    const wxPoint spot = fetchlet_test::ScreenReadingSpot(0);
    int paints = 0;
    // Paints are counted so the wait below does not read the screen before the first paint. Skip
    // lets the dialog's own paint handler still draw.
    dialog_->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    dialog_->Move(spot);
    dialog_->Show();
    dialog_->Raise();
    const wxImage picture = dialog_->Background().ConvertToImage();
    const wxRect rect(spot, wxSize(picture.GetWidth(), picture.GetHeight()));
    // Painted and on the screen: a kept pixel in the title area, away from every control.
    const auto shown = [&] {
        if (paints == 0)
            return false;
        const wxImage screen = fetchlet_test::ScreenPixels(rect);
        return screen.GetRed(180, 20) == picture.GetRed(180, 20) &&
               screen.GetGreen(180, 20) == picture.GetGreen(180, 20) &&
               screen.GetBlue(180, 20) == picture.GetBlue(180, 20);
    };
    // On a time-out, the whole screen is saved, and the failure reports the window's position and
    // paint count.
    if (!fetchlet_test::RunUntil(shown, std::chrono::seconds(20))) {
        // What the screen showed instead, for the failure's reader.
        fetchlet_test::WholeScreen().SaveFile(
            fetchlet_test::ScreenshotPath("fetchlet_window_not_painted.png"), wxBITMAP_TYPE_PNG);
        FAIL() << "the dialog at " << dialog_->GetScreenRect().GetX() << ","
               << dialog_->GetScreenRect().GetY() << ", painted " << paints
               << " time(s), did not show its picture on the screen";
    }
    const wxImage screen = fetchlet_test::ScreenPixels(rect);
    screen.SaveFile(fetchlet_test::ScreenshotPath("fetchlet_window.png"), wxBITMAP_TYPE_PNG);

    std::vector<wxRect> controls;
    // Control rectangles are widened by 2 pixels so that pixels the controls draw over, including
    // their edges, are not compared with the picture.
    for (const wxWindow* child : dialog_->GetChildren())
        controls.push_back(child->GetRect().Inflate(2));
    int keyPixels = 0;
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const bool onScreenKey = IsKey(screen, x, y);
            // Every key-coloured pixel of the picture is counted, and none may appear in the key
            // colour on the screen.
            if (IsKey(picture, x, y)) {
                ++keyPixels;
                EXPECT_FALSE(onScreenKey) << "key colour shown at " << x << ", " << y;
                continue;
            }
            if (std::any_of(controls.begin(), controls.end(),
                            [&](const wxRect& r) { return r.Contains(x, y); }))
                continue;
            EXPECT_EQ(screen.GetRed(x, y), picture.GetRed(x, y)) << x << ", " << y;
            EXPECT_EQ(screen.GetGreen(x, y), picture.GetGreen(x, y)) << x << ", " << y;
            EXPECT_EQ(screen.GetBlue(x, y), picture.GetBlue(x, y)) << x << ", " << y;
        }
    }
    // The picture's corners are cut out, so at least four key pixels are expected.
    EXPECT_GE(keyPixels, 4) << "the picture cuts out at least its corners";
}

TEST_F(DialogTest, DraggingWithTheLeftButtonMovesTheWindow) {
    dialog_->Move(100, 100);
    dialog_->Show();
    // Builds a mouse event at a position in the dialog and hands it straight to the dialog's
    // handler, so each step takes effect before the next check.
    const auto send = [this](wxEventType type, int x, int y, bool leftDown) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftDown;
        event.SetEventObject(dialog_);
        dialog_->GetEventHandler()->ProcessEvent(event);
    };
    // Motion without a press does nothing.
    send(wxEVT_MOTION, 40, 40, true);
    EXPECT_EQ(dialog_->GetPosition(), wxPoint(100, 100));

    send(wxEVT_LEFT_DOWN, 10, 10, true);
    // Pressed at (10, 10), then moved to (30, 25): the window moves by the difference of (20, 15),
    // from (100, 100) to (120, 115).
    send(wxEVT_MOTION, 30, 25, true);
    EXPECT_EQ(dialog_->GetPosition(), wxPoint(120, 115));
    // The window moved with the pointer: the pointer is at (10, 10) of it again.
    send(wxEVT_MOTION, 15, 10, true);
    EXPECT_EQ(dialog_->GetPosition(), wxPoint(125, 115));
    send(wxEVT_LEFT_UP, 15, 10, false);
    // After the release, motion no longer moves the window, and the mouse capture taken for the
    // drag has been released.
    send(wxEVT_MOTION, 60, 60, false);
    EXPECT_EQ(dialog_->GetPosition(), wxPoint(125, 115));
    EXPECT_FALSE(dialog_->HasCapture());

    // The system sees the window where it was moved to.
    const auto moved = [this] {
        int x = 0, y = 0;
        dialog_->GetScreenPosition(&x, &y);
        return x == 125 && y == 115;
    };
    // The window system reports the new position only later, so the event loop runs until it does.
    EXPECT_TRUE(fetchlet_test::RunUntil(moved, std::chrono::seconds(10)));
}

} // namespace
} // namespace fetchlet
