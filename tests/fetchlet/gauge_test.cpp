/*
 * Paints a real BitmapGauge over white into a memory bitmap and reads pixels back, to check where
 * each piece lands. The gauge gets solid red, green and blue bitmaps for the left end, middle and
 * right end. Its empty bar is column-coded, so a pixel shows which source column was copied to it.
 * Each test starts the toolkit, which happens once per process, and parents the gauge to a fresh
 * frame. Paint sets the gauge's value and range fields and calls PaintInto directly, without going
 * through a paint event.
 */
#include "fetchlet/BitmapGauge.h"

#include "tests/fetchlet/WxTestSupport.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

#include <memory>

namespace fetchlet {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

wxBitmap Solid(int width, int height, Rgb colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.r, colour.g, colour.b);
    return wxBitmap(image);
}

// The empty bar tells its columns apart: column x has the colour (x % 256, 40, x / 256 + 1).
wxBitmap ColumnCoded(int width, int height) {
    // Column 157 gets (157, 40, 1) and column 300 gets (44, 40, 2); blue is never 0 and green is
    // 40, so no column matches the solid pieces or white.
    wxImage image(width, height);
    for (int x = 0; x < width; ++x)
        image.SetRGB(wxRect(x, 0, 1, height), x % 256, 40, x / 256 + 1);
    return wxBitmap(image);
}

// The colour expected at gauge column x when the empty bar is copied with its source column equal
// to x.
Rgb EmptyAt(int x) {
    return {x % 256, 40, x / 256 + 1};
}

constexpr Rgb kLeft{200, 0, 0};
constexpr Rgb kMiddle{0, 200, 0};
constexpr Rgb kRight{0, 0, 200};
// The background Paint clears to, so a white pixel means no piece was drawn there.
constexpr Rgb kUnpainted{255, 255, 255};

class BitmapGaugeTest : public testing::Test {
protected:
    void SetUp() override {
        fetchlet_test::StartToolkit();
        frame_ = new wxFrame(nullptr, wxID_ANY, "gauge");
        gauge_ = new BitmapGauge;
        ASSERT_TRUE(gauge_->Create(Solid(3, 7, kLeft), Solid(315, 7, kMiddle), Solid(3, 7, kRight),
                                   ColumnCoded(315, 7), frame_, wxPoint(0, 0), wxSize(315, 7),
                                   "gauge"));
        // Gives the gauge the same 315×7 size as its bitmaps and the bitmap Paint draws into.
        gauge_->SetClientSize(315, 7);
    }
    // Destroying the frame also destroys the gauge, its child.
    void TearDown() override { frame_->Destroy(); }

    // The gauge painted over white into a memory bitmap.
    wxImage Paint(int value, int range) {
        gauge_->value = value;
        gauge_->range = range;
        wxBitmap bitmap(315, 7, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        gauge_->PaintInto(dc);
        // Unselects the bitmap from the DC before it is converted, so the image reflects what was
        // drawn.
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }
    // Reads the middle row by default; the edge rows are compared separately.
    static Rgb At(const wxImage& image, int x, int y = 3) {
        return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
    }

    wxFrame* frame_ = nullptr;
    BitmapGauge* gauge_ = nullptr;
};

// 1 / 256 × 315 = 1.23 gives 1 pixel, and 5 / 256 gives 6.15, so 6 pixels; these land in the short
// case where only the left end is drawn.
TEST_F(BitmapGaugeTest, EdgesOfTheFilledAndTheEmptyBar) {
    const struct {
        int value, range;
        int filled; // pixels
    } cases[] = {
        {0, 300, 0}, {1, 256, 1}, {5, 256, 6}, {150, 300, 157}, {300, 300, 315},
    };
    for (const auto& c : cases) {
        const wxImage image = Paint(c.value, c.range);
        SCOPED_TRACE(testing::Message() << "filled " << c.filled);
        // With nothing filled, column 0 already shows the empty bar.
        if (c.filled == 0) {
            EXPECT_EQ(At(image, 0), EmptyAt(0));
        } else if (c.filled <= 6) {
            // Only the left end (3 pixels, whatever the filled width); the
            // empty bar from the filled width on, over the rest of the left end.
            for (int x = 0; x < c.filled; ++x)
                EXPECT_EQ(At(image, x), x < 3 ? kLeft : kUnpainted) << x;
            // The first unfilled column shows the empty bar's own column, so the empty copy does
            // not start at source column 0.
            EXPECT_EQ(At(image, c.filled), EmptyAt(c.filled));
        } else {
            EXPECT_EQ(At(image, 0), kLeft);
            EXPECT_EQ(At(image, 2), kLeft);
            EXPECT_EQ(At(image, 3), kMiddle);
            // The last middle column comes just before the three columns of the right end.
            EXPECT_EQ(At(image, c.filled - 4), kMiddle);
            EXPECT_EQ(At(image, c.filled - 3), kRight);
            EXPECT_EQ(At(image, c.filled - 1), kRight);
            // At full width there is no empty bar to check past the fill.
            if (c.filled < 315) {
                EXPECT_EQ(At(image, c.filled), EmptyAt(c.filled));
            }
        }
        EXPECT_EQ(At(image, 314), c.filled == 315 ? kRight : EmptyAt(314));
        // The top and bottom rows of the last column match, so the copies span the full 7-pixel
        // height.
        EXPECT_EQ(At(image, 314, 0), At(image, 314, 6));
    }
}

// Every column of an over-full gauge must match a full one, so nothing is drawn outside the gauge.
TEST_F(BitmapGaugeTest, PastFullIsClippedToTheGauge) {
    // A progress above 1 (received bytes above the announced size).
    const wxImage full = Paint(300, 300);
    for (const int value : {301, 450, 30000}) {
        const wxImage image = Paint(value, 300);
        for (int x = 0; x < 315; ++x)
            ASSERT_EQ(At(image, x), At(full, x)) << "value " << value << " x " << x;
    }
}

// Magenta (255, 0, 255) is used as the key colour: column 0 of the left end and the whole empty
// bar are magenta, so both must stay white.
TEST_F(BitmapGaugeTest, MaskColourIsLeftUnpainted) {
    // Key-coloured pixels of a bitmap are not copied.
    wxImage left(3, 7);
    left.SetRGB(wxRect(0, 0, 3, 7), 200, 0, 0);
    left.SetRGB(wxRect(0, 0, 1, 7), 255, 0, 255);
    // The gauge needs other bitmaps, so the frame from SetUp is replaced; destroying it takes the
    // old gauge with it.
    frame_->Destroy();
    frame_ = new wxFrame(nullptr, wxID_ANY, "gauge");
    gauge_ = new BitmapGauge;
    ASSERT_TRUE(gauge_->Create(wxBitmap(left), Solid(315, 7, kMiddle), Solid(3, 7, kRight),
                               Solid(315, 7, {255, 0, 255}), frame_, wxPoint(0, 0), wxSize(315, 7),
                               "gauge"));
    gauge_->SetClientSize(315, 7);
    // 100 / 300 fills 105 columns, so column 200 lies in the all-magenta empty bar.
    const wxImage image = Paint(100, 300);
    EXPECT_EQ(At(image, 0), kUnpainted);
    EXPECT_EQ(At(image, 1), kLeft);
    EXPECT_EQ(At(image, 200), kUnpainted);
}

} // namespace
} // namespace fetchlet
