#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

namespace fetchlet {

// A progress bar drawn from four bitmaps: the filled bar's left end, middle
// and right end, and the empty bar. Range and value are set directly by the
// dialog, which refreshes the gauge when they change.
class BitmapGauge : public wxWindow {
public:
    static constexpr int kId = 10004;

    BitmapGauge() = default;
    bool Create(const wxBitmap& left, const wxBitmap& middle, const wxBitmap& right,
                const wxBitmap& empty, wxWindow* parent, const wxPoint& position,
                const wxSize& size, const wxString& name);

    int range = 100;
    int value = 0;

    // Paints the gauge as it stands into `dc` (the paint handler's work).
    void PaintInto(wxDC& dc) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    wxBitmap left_;
    wxBitmap middle_;
    wxBitmap right_;
    wxBitmap empty_;

    wxDECLARE_DYNAMIC_CLASS(BitmapGauge);
    wxDECLARE_EVENT_TABLE();
};

} // namespace fetchlet
