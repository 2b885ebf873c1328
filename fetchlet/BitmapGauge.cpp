/*
 * Draws a progress bar by blitting pieces of four bitmaps. GaugeFilledWidth and PlanGaugePaint
 * choose the pieces from the current value, range and client width. Create must run before any
 * painting: it copies the bitmaps and gives each copy a mask of the key colour. The masked blits
 * then leave that colour's pixels unpainted.
 */
#include "fetchlet/BitmapGauge.h"

#include "fetchlet/GaugePaintPlan.h"
#include "fetchlet/WindowShape.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

namespace fetchlet {

wxIMPLEMENT_DYNAMIC_CLASS(BitmapGauge, wxWindow);

wxBEGIN_EVENT_TABLE(BitmapGauge, wxWindow) EVT_PAINT(BitmapGauge::OnPaint)
    EVT_ERASE_BACKGROUND(BitmapGauge::OnEraseBackground) wxEND_EVENT_TABLE()

        bool BitmapGauge::Create(const wxBitmap& left, const wxBitmap& middle,
                                 const wxBitmap& right, const wxBitmap& empty, wxWindow* parent,
                                 const wxPoint& position, const wxSize& size,
                                 const wxString& name) {
    left_ = left;
    middle_ = middle;
    right_ = right;
    empty_ = empty;
    for (wxBitmap* bitmap : {&left_, &middle_, &right_, &empty_})
        bitmap->SetMask(new wxMask(*bitmap, kKeyColour)); // the bitmap owns its mask
    // A recreated gauge starts empty, at 0 of 100, until the dialog sets its own range.
    range = 100;
    value = 0;
    return wxWindow::Create(parent, kId, position, size, wxBORDER_NONE, name);
}

void BitmapGauge::PaintInto(wxDC& dc) const {
    const int width = GetClientSize().GetWidth();
    const GaugeBitmapSizes sizes{left_.GetWidth(),    left_.GetHeight(), middle_.GetWidth(),
                                 middle_.GetHeight(), right_.GetWidth(), right_.GetHeight(),
                                 empty_.GetWidth(),   empty_.GetHeight()};
    // The filled width is in pixels of the current client width, so a resized gauge scales its
    // fill without any change to value or range.
    const int filled = GaugeFilledWidth(value, range, width);
    for (const GaugeBlit& blit : PlanGaugePaint(filled, width, sizes)) {
        // Empty is the starting choice, so the Empty case needs no assignment of its own.
        const wxBitmap* bitmap = &empty_;
        switch (blit.piece) {
        case GaugeBlit::Piece::Left:
            bitmap = &left_;
            break;
        case GaugeBlit::Piece::Middle:
            bitmap = &middle_;
            break;
        case GaugeBlit::Piece::Right:
            bitmap = &right_;
            break;
        case GaugeBlit::Piece::Empty:
            break;
        }
        wxMemoryDC source;
        source.SelectObjectAsSource(*bitmap);
        // Each blit copies from column fromX of the chosen bitmap to column x of the gauge, always
        // starting at row 0. The final true applies the mask, so key-colour pixels keep what lies
        // beneath them.
        dc.Blit(blit.x, 0, blit.width, blit.height, &source, blit.fromX, 0, wxCOPY, true);
    }
}

void BitmapGauge::OnPaint(wxPaintEvent& event) {
    wxPaintDC dc(this);
    PrepareDC(dc);
    PaintInto(dc);
    event.Skip();
}

void BitmapGauge::OnEraseBackground(wxEraseEvent& event) {
    event.Skip();
}

} // namespace fetchlet
