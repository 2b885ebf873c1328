#pragma once

// The mini downloader's pictures, compiled in as the bytes of their files
// (made by tools/imagegen; link them with tavro_add_fetchlet_images).

#include <cstddef>

namespace fetchlet_images {

struct Image {
    const unsigned char* data;
    std::size_t size;
};

// Windows bitmaps (BMP), 24 bits per pixel.
extern const Image kBackground;  // 364 x 100; (255, 0, 255) marks the cut-out pixels
extern const Image kGaugeLeft;   // 3 x 7, left end of the filled bar
extern const Image kGaugeMiddle; // 315 x 7, middle of the filled bar
extern const Image kGaugeRight;  // 3 x 7, right end of the filled bar
extern const Image kGaugeEmpty;  // 315 x 7, the empty bar

// The window icon, PNG with alpha, at 16, 32, 48 and 256 pixels.
extern const Image kIcon16;
extern const Image kIcon32;
extern const Image kIcon48;
extern const Image kIcon256;

} // namespace fetchlet_images
