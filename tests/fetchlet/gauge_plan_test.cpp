/*
 * Tests the gauge's paint planning, which needs no window: GaugeFilledWidth turns a value and a
 * range into the filled pixel count, kept between 0 and the gauge width. PlanGaugePaint turns that
 * count into an ordered list of copies from the left, middle, right and empty bitmaps. The table
 * pins exact plans for chosen widths, and the sweep checks every filled width, including
 * out-of-range ones, against the bounds of the bitmaps and the gauge.
 */
#include "fetchlet/GaugePaintPlan.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fetchlet {

// Lets gtest print a blit in failure messages; the piece shows as its integer value.
std::ostream& operator<<(std::ostream& out, const GaugeBlit& blit) {
    return out << "{piece " << static_cast<int>(blit.piece) << " x " << blit.x << " width "
               << blit.width << " height " << blit.height << " from " << blit.fromX << "}";
}

namespace {

using Piece = GaugeBlit::Piece;
// 3-pixel ends, 315-pixel middle and empty bitmaps, all 7 high, which fit the 315-wide gauge
// exactly.
constexpr GaugeBitmapSizes kSizes{3, 7, 315, 7, 3, 7, 315, 7};
constexpr int kWidth = 315;

TEST(GaugePaintPlan, FilledWidthIsKeptInsideTheGauge) {
    EXPECT_EQ(GaugeFilledWidth(0, 300, kWidth), 0);
    // 150 / 300 × 315 = 157.5 is rounded down to 157; 297 / 300 gives 311.85, also rounded down.
    EXPECT_EQ(GaugeFilledWidth(150, 300, kWidth), 157);
    EXPECT_EQ(GaugeFilledWidth(297, 300, kWidth), 311);
    EXPECT_EQ(GaugeFilledWidth(300, 300, kWidth), 315);
    EXPECT_EQ(GaugeFilledWidth(450, 300, kWidth), 315); // progress above 1
    EXPECT_EQ(GaugeFilledWidth(-5, 300, kWidth), 0);
    // A zero range gives an empty gauge rather than dividing by zero.
    EXPECT_EQ(GaugeFilledWidth(10, 0, kWidth), 0);
}

// From 7 pixels on, the right end takes the last three filled columns and the middle fills what is
// left (filled 7: left 0–2, middle 3, right 4–6). The empty copy's source column always equals its
// gauge column, so each empty column sits where it would in a full-width empty bar.
TEST(GaugePaintPlan, Table) {
    const struct {
        int filled;
        std::vector<GaugeBlit> plan;
    } cases[] = {
        {0, {{Piece::Empty, 0, 315, 7, 0}}},
        // 1 to 6: only the left end, the empty bar over the rest of it
        {1, {{Piece::Left, 0, 3, 7, 0}, {Piece::Empty, 1, 314, 7, 1}}},
        {3, {{Piece::Left, 0, 3, 7, 0}, {Piece::Empty, 3, 312, 7, 3}}},
        {6, {{Piece::Left, 0, 3, 7, 0}, {Piece::Empty, 6, 309, 7, 6}}},
        {7,
         {{Piece::Left, 0, 3, 7, 0},
          {Piece::Middle, 3, 1, 7, 0},
          {Piece::Right, 4, 3, 7, 0},
          {Piece::Empty, 7, 308, 7, 7}}},
        {157,
         {{Piece::Left, 0, 3, 7, 0},
          {Piece::Middle, 3, 151, 7, 0},
          {Piece::Right, 154, 3, 7, 0},
          {Piece::Empty, 157, 158, 7, 157}}},
        {315,
         {{Piece::Left, 0, 3, 7, 0}, {Piece::Middle, 3, 309, 7, 0}, {Piece::Right, 312, 3, 7, 0}}},
        // past full: the same as full, nothing read past a bitmap
        {400,
         {{Piece::Left, 0, 3, 7, 0}, {Piece::Middle, 3, 309, 7, 0}, {Piece::Right, 312, 3, 7, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlanGaugePaint(c.filled, kWidth, kSizes), c.plan) << "filled " << c.filled;
}

// Sweeps filled from -2 to 20 past the width, so the out-of-range clamping is covered as well.
TEST(GaugePaintPlan, NoCopyLeavesItsBitmapOrTheGauge) {
    // A gauge wider than its bitmaps and one narrower.
    const GaugeBitmapSizes sizes{3, 7, 100, 7, 3, 7, 100, 7};
    for (const int width : {50, 315}) {
        for (int filled = -2; filled <= width + 20; ++filled) {
            for (const GaugeBlit& blit : PlanGaugePaint(filled, width, sizes)) {
                // Middle and empty bitmaps are both 100 wide here, so they share the fallback
                // width.
                const int bitmapWidth = blit.piece == Piece::Left    ? sizes.leftWidth
                                        : blit.piece == Piece::Right ? sizes.rightWidth
                                                                     : 100;
                EXPECT_GE(blit.fromX, 0);
                EXPECT_LE(blit.fromX + blit.width, bitmapWidth) << filled << " " << blit;
                EXPECT_GE(blit.x, 0);
                EXPECT_LE(blit.x + blit.width, width) << filled << " " << blit;
                // A plan never holds a zero-width copy.
                EXPECT_GT(blit.width, 0);
            }
        }
    }
}

} // namespace
} // namespace fetchlet
