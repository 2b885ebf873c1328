#include "fetchlet/Artwork.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace fetchlet {

namespace {

struct Rgb {
    unsigned char r, g, b;
};

wxImage Paint(int width, int height, const std::function<Rgb(int, int)>& colourAt) {
    wxImage image(width, height, false);
    unsigned char* p = image.GetData();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            *p++ = c.r;
            *p++ = c.g;
            *p++ = c.b;
        }
    }
    return image;
}

Rgb Mix(Rgb a, Rgb b, double t) {
    const auto m = [t](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(std::lround(x + (y - x) * t));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Outside a rectangle with rounded corners of radius `r`.
bool OutsideRounded(int x, int y, int width, int height, int r) {
    const int cx = std::clamp(x, r, width - 1 - r);
    const int cy = std::clamp(y, r, height - 1 - r);
    const double dx = x - cx + 0.5 * (x < cx ? 1 : x > cx ? -1 : 0);
    const double dy = y - cy + 0.5 * (y < cy ? 1 : y > cy ? -1 : 0);
    return dx * dx + dy * dy > r * r;
}

constexpr Rgb kKey{255, 0, 255};
constexpr Rgb kFrame{92, 74, 52};
constexpr Rgb kTop{74, 60, 42};
constexpr Rgb kBottom{38, 30, 20};
constexpr Rgb kPanel{51, 41, 27};
constexpr Rgb kAccent{232, 170, 72};
constexpr Rgb kTrough{30, 24, 16};

Rgb GaugeFill(int y) {
    const Rgb light{255, 214, 140};
    const Rgb dark{196, 118, 32};
    return Mix(light, dark, y / 6.0);
}

} // namespace

wxBitmap Artwork::Background() {
    constexpr int w = 364, h = 100;
    return wxBitmap(Paint(w, h, [](int x, int y) -> Rgb {
        if (OutsideRounded(x, y, w, h, 6))
            return kKey;
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1 ||
            OutsideRounded(x - 1, y - 1, w - 2, h - 2, 5))
            return kFrame;
        if (y >= 54 && y <= 68 && x >= 22 && x <= 343)
            return kPanel; // behind the status and percent texts
        if (y >= 69 && y <= 78 && x >= 22 && x <= 341)
            return kTrough; // around the gauge
        if (y >= 14 && y <= 15 && x >= 24 && x <= 140)
            return kAccent; // a thin mark above the title band
        return Mix(kTop, kBottom, y / static_cast<double>(h - 1));
    }));
}

wxBitmap Artwork::GaugeLeft() {
    return wxBitmap(Paint(
        3, 7, [](int x, int y) { return x == 0 && (y == 0 || y == 6) ? kTrough : GaugeFill(y); }));
}

wxBitmap Artwork::GaugeMiddle() {
    return wxBitmap(Paint(315, 7, [](int, int y) { return GaugeFill(y); }));
}

wxBitmap Artwork::GaugeRight() {
    return wxBitmap(Paint(3, 7, [](int x, int y) {
        return x == 2 && (y == 0 || y == 6) ? kTrough : Mix(GaugeFill(y), kAccent, 0.5);
    }));
}

wxBitmap Artwork::GaugeEmpty() {
    return wxBitmap(Paint(315, 7, [](int x, int y) -> Rgb {
        if ((x == 0 || x == 314) && (y == 0 || y == 6))
            return kTrough;
        return Mix(Rgb{20, 16, 10}, Rgb{64, 52, 36}, y / 6.0);
    }));
}

wxIcon Artwork::Icon() {
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(Paint(32, 32, [](int x, int y) -> Rgb {
        if (OutsideRounded(x, y, 32, 32, 6))
            return kBottom;
        return y > 20 && y < 26 && x > 5 && x < 26 ? kAccent : Mix(kTop, kBottom, y / 31.0);
    })));
    return icon;
}

} // namespace fetchlet
