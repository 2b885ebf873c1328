/*
 * Decodes the pictures compiled into the program from their in-memory bytes into wx bitmaps and an
 * icon bundle. Every call decodes again, so a caller keeps the result instead of asking twice.
 */
#include "fetchlet/Artwork.h"

#include "tools/imagegen/FetchletImages.h"

#include <wx/image.h>
#include <wx/mstream.h>

namespace fetchlet {

namespace {

// The stream reads the built-in bytes in place. If they do not decode as `type`, the image is not
// Ok, and neither is the bitmap made from it.
wxImage Load(const fetchlet_images::Image& file, wxBitmapType type) {
    wxMemoryInputStream stream(file.data, file.size);
    return wxImage(stream, type);
}

wxBitmap Bmp(const fetchlet_images::Image& file) {
    return wxBitmap(Load(file, wxBITMAP_TYPE_BMP));
}

} // namespace

wxBitmap Artwork::Background() {
    return Bmp(fetchlet_images::kBackground);
}

wxBitmap Artwork::GaugeLeft() {
    return Bmp(fetchlet_images::kGaugeLeft);
}

wxBitmap Artwork::GaugeMiddle() {
    return Bmp(fetchlet_images::kGaugeMiddle);
}

wxBitmap Artwork::GaugeRight() {
    return Bmp(fetchlet_images::kGaugeRight);
}

wxBitmap Artwork::GaugeEmpty() {
    return Bmp(fetchlet_images::kGaugeEmpty);
}

// All four sizes go into one bundle, so the system can pick the size nearest to what it needs.
// Decoding them as PNG needs the handler that FetchletApp::OnInit adds before it builds the
// dialog.
wxIconBundle Artwork::Icons() {
    wxIconBundle icons;
    for (const fetchlet_images::Image* file :
         {&fetchlet_images::kIcon16, &fetchlet_images::kIcon32, &fetchlet_images::kIcon48,
          &fetchlet_images::kIcon256}) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(Load(*file, wxBITMAP_TYPE_PNG)));
        icons.AddIcon(icon);
    }
    return icons;
}

} // namespace fetchlet
