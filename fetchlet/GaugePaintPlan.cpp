/*
 * Turns a gauge value into a filled width, and that width into bitmap copies, each clipped to the
 * gauge and dropped when it has no area.
 */
#include "fetchlet/GaugePaintPlan.h"

#include <algorithm>

namespace fetchlet {

int GaugeFilledWidth(int value, int range, int width) {
    if (range <= 0 || width <= 0)
        return 0;
    // Example: value 30 of range 120 in 200 pixels gives 50; value 150 gives 250, clamped to 200;
    // a negative value gives 0.
    const double filled = static_cast<double>(value) / range * width;
    return static_cast<int>(std::clamp(filled, 0.0, static_cast<double>(width)));
}

std::vector<GaugeBlit> PlanGaugePaint(int filled, int width, const GaugeBitmapSizes& sizes) {
    using Piece = GaugeBlit::Piece;
    filled = std::clamp(filled, 0, std::max(width, 0));
    std::vector<GaugeBlit> plan;
    const auto add = [&plan, width](Piece piece, int x, int columns, int rows, int fromX) {
        columns = std::min(columns, width - x); // clipped by the gauge
        if (columns > 0 && rows > 0)
            plan.push_back({piece, x, columns, rows, fromX});
    };
    if (filled > 0)
        add(Piece::Left, 0, sizes.leftWidth, sizes.leftHeight, 0);
    // Example with ends 4 wide, middle 300, empty 200, gauge 200, filled 50: Left at 0 (4), Middle
    // at 4 (42), Right at 46 (4), Empty from column 50 (150). A filled width of 1 to 8 draws only
    // the left end.
    const int middle = filled - sizes.leftWidth - sizes.rightWidth;
    if (middle > 0) {
        add(Piece::Middle, sizes.leftWidth, std::min(middle, sizes.middleWidth), sizes.middleHeight,
            0);
        add(Piece::Right, filled - sizes.rightWidth, sizes.rightWidth, sizes.rightHeight, 0);
    }
    // The empty bar's own columns from the filled width on.
    const int from = std::min(filled, sizes.emptyWidth);
    add(Piece::Empty, from, sizes.emptyWidth - from, sizes.emptyHeight, from);
    return plan;
}

} // namespace fetchlet
