#include "fetchlet/WindowShape.h"

namespace fetchlet {

wxRegion ShapeWithoutKeyColour(const wxImage& image) {
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const unsigned char* pixels = image.GetData();
    // Built from runs of kept pixels, row by row: the same region as the
    // whole rectangle less every key-coloured pixel.
    wxRegion region;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            const auto isKey = [&](int column) {
                const unsigned char* p = pixels + (static_cast<size_t>(y) * width + column) * 3;
                return p[0] == 255 && p[1] == 0 && p[2] == 255;
            };
            while (x < width && isKey(x))
                ++x;
            const int start = x;
            while (x < width && !isKey(x))
                ++x;
            if (x > start)
                region.Union(start, y, x - start, 1);
        }
    }
    return region;
}

} // namespace fetchlet
