/*
 * Reads what the X server shows by taking an XGetImage of the root window on the toolkit's display
 * and turning each pixel into 8-bit RGB through the image's channel masks. ScreenPixels clips the
 * request to the screen and leaves the rest black, and WholeScreen passes the full screen size to
 * it.
 */
#include "tests/fetchlet/ScreenPixels.h"

#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <stdexcept>

namespace fetchlet_test {

namespace {

// Frees the XImage when the holder goes, also when a later step throws.
struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The 8 bits of a colour channel from a pixel and the channel's mask.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no set bit, so the search below would never end.
    if (mask == 0)
        return 0;
    // The shift finds the mask's lowest set bit, and top is the channel's largest value: for mask
    // 0xF800, shift is 11 and top is 31, so a channel value of 16 gives 16*255/31 = 131.
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const unsigned long top = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
}

} // namespace

wxImage ScreenPixels(const wxRect& rect) {
    Display* display = wxGetX11Display();
    if (!display)
        throw std::runtime_error("no X display to read the screen from");
    const int screen = DefaultScreen(display);
    wxImage result(rect.GetWidth(), rect.GetHeight()); // black
    // Only the part of the rectangle on the screen is read; the rest of the result stays black.
    const wxRect shown =
        rect.Intersect(wxRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)));
    if (shown.IsEmpty())
        return result;
    // A round trip: the server has done every request of this process before it answers.
    const std::unique_ptr<XImage, ImageDeleter> image(
        XGetImage(display, RootWindow(display, screen), shown.GetX(), shown.GetY(),
                  static_cast<unsigned>(shown.GetWidth()), static_cast<unsigned>(shown.GetHeight()),
                  AllPlanes, ZPixmap));
    if (!image)
        throw std::runtime_error("the X server did not give the screen's pixels");
    // The offset of the read part inside the result: for a rect starting at x = -10, shown starts
    // at 0 and left is 10.
    const int left = shown.GetX() - rect.GetX();
    const int top = shown.GetY() - rect.GetY();
    for (int y = 0; y < shown.GetHeight(); ++y) {
        for (int x = 0; x < shown.GetWidth(); ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            result.SetRGB(left + x, top + y, Channel(pixel, image->red_mask),
                          Channel(pixel, image->green_mask), Channel(pixel, image->blue_mask));
        }
    }
    return result;
}

// Same display check as ScreenPixels, which is needed here to know the screen's size.
wxImage WholeScreen() {
    Display* display = wxGetX11Display();
    if (!display)
        throw std::runtime_error("no X display to read the screen from");
    const int screen = DefaultScreen(display);
    return ScreenPixels(
        wxRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)));
}

} // namespace fetchlet_test
