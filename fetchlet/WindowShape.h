#pragma once

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/region.h>

namespace fetchlet {

// The colour whose pixels are cut out of the window's picture.
inline const wxColour kKeyColour(255, 0, 255);

// The region of `image` without its pixels of exactly the key colour.
wxRegion ShapeWithoutKeyColour(const wxImage& image);

} // namespace fetchlet
