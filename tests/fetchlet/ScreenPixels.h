#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace fetchlet_test {

// What the X server shows in `rect` of the screen, read from the server at
// the moment of the call (after the drawing this process has sent so far).
// Parts of `rect` outside the screen are black. The toolkit's screen device
// context is no use for this: once it has read the screen, it keeps giving
// that first picture, so a window drawn after the first read never shows.
wxImage ScreenPixels(const wxRect& rect);

// The whole screen.
wxImage WholeScreen();

} // namespace fetchlet_test
