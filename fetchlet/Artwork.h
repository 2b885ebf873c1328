#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

namespace fetchlet {

// The pictures built into the program (drawn by tools/imagegen). The icons
// need the PNG image handler.
struct Artwork {
    static wxBitmap Background();  // 364 x 100, key colour (255, 0, 255) cut out of the window
    static wxBitmap GaugeLeft();   // 3 x 7
    static wxBitmap GaugeMiddle(); // 315 x 7
    static wxBitmap GaugeRight();  // 3 x 7
    static wxBitmap GaugeEmpty();  // 315 x 7
    static wxIconBundle Icons();   // 16, 32, 48 and 256 pixels
};

} // namespace fetchlet
