#pragma once

#include <vector>

namespace fetchlet {

// What the bitmap gauge copies where: the filled bar from its left end, middle
// and right end, and the empty bar right of the filled width. Every copy stays
// inside its bitmap and inside the gauge.
struct GaugeBlit {
    enum class Piece { Left, Middle, Right, Empty };
    Piece piece;
    int x;      // where in the gauge
    int width;  // how many columns
    int height; // how many rows
    int fromX;  // first column taken from the bitmap

    bool operator==(const GaugeBlit&) const = default;
};

struct GaugeBitmapSizes {
    int leftWidth, leftHeight;
    int middleWidth, middleHeight;
    int rightWidth, rightHeight;
    int emptyWidth, emptyHeight;
};

// The filled width for `value` of `range` in a gauge `width` pixels wide,
// kept between 0 and the width.
int GaugeFilledWidth(int value, int range, int width);

// The copies for a filled width, in painting order.
std::vector<GaugeBlit> PlanGaugePaint(int filled, int width, const GaugeBitmapSizes& sizes);

} // namespace fetchlet
