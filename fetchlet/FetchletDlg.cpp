/*
 * A borderless dialog shaped by its background picture, holding a bitmap gauge, a percent label
 * and a status line. A 333 ms timer calls UpdateStatus. UpdateStatus copies statusText_ and
 * progress_ into the controls only while statusDirty_ is set. Pressing and dragging on the
 * dialog's own surface moves it, with mouse capture keeping the motion events. The destructor
 * stops both timers before it resets update_.
 */
#include "fetchlet/FetchletDlg.h"

#include "fetchlet/Artwork.h"
#include "fetchlet/BitmapGauge.h"
#include "fetchlet/FetchletSettings.h"
#include "fetchlet/FilesUpdate.h"
#include "fetchlet/StatusTexts.h"
#include "fetchlet/WindowShape.h"
#include "worker/WriterConnection.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>

namespace fetchlet {

namespace {

enum Id {
    kDialogId = 10000,
    kCloseButtonId = 10001,
    kMinimizeButtonId = 10002,
    kPercentTextId = 20000,
    kStatusLineId = 20003,
    kTimerId = 20005,
    kPollTimerId = 20006,
};

constexpr int kStatusIntervalMs = 333;
// Gives 300 gauge steps. For example, a progress_ of 0.5 sets the gauge value to 150.
constexpr int kGaugeRange = 300;

} // namespace

wxBEGIN_EVENT_TABLE(FetchletDlg,
                    wxDialog) EVT_IDLE(FetchletDlg::OnIdle) EVT_PAINT(FetchletDlg::OnPaint)
    EVT_ERASE_BACKGROUND(FetchletDlg::OnEraseBackground) EVT_CLOSE(FetchletDlg::OnClose)
        EVT_LEFT_UP(FetchletDlg::OnMouse) EVT_LEFT_DOWN(FetchletDlg::OnMouse)
            EVT_MOTION(FetchletDlg::OnMouse) EVT_MOUSE_CAPTURE_LOST(FetchletDlg::OnCaptureLost)
                EVT_TIMER(kTimerId, FetchletDlg::OnTimer) EVT_TIMER(kPollTimerId,
                                                                    FetchletDlg::OnPollTimer)
                    EVT_BUTTON(kCloseButtonId, FetchletDlg::OnCloseButton)
                        EVT_BUTTON(kMinimizeButtonId, FetchletDlg::OnMinimizeButton)
                            wxEND_EVENT_TABLE()

                                FetchletDlg::FetchletDlg(const wxString& title, const wxSize& size,
                                                         std::unique_ptr<MessageBoxes> boxes)
    : wxDialog(nullptr, kDialogId, title, wxDefaultPosition, size, wxBORDER_NONE | wxFRAME_SHAPED,
               "dialog"),
      boxes_(std::move(boxes)), baseUrl_(InformationServerUrl()), launchToken_(LaunchToken()),
      timer_(this, kTimerId), pollTimer_(this, kPollTimerId) {
    CreateControls();
    Centre(wxBOTH);
}

FetchletDlg::~FetchletDlg() {
    // The timers stop first, so no tick can reach UpdateStatus while members are being torn down.
    timer_.Stop();
    pollTimer_.Stop();
    update_.reset(); // stops a running download and removes its temporary
}

void FetchletDlg::CreateControls() {
    SetIcons(Artwork::Icons());
    background_ = Artwork::Background();

    // The window shape comes from the background's pixels, with the key colour left out. The
    // dialog takes the picture's size, which replaces the size given to the constructor.
    const wxImage image = background_.ConvertToImage();
    SetShape(ShapeWithoutKeyColour(image));
    SetSize(image.GetWidth(), image.GetHeight());
    SetBackgroundColour(wxColour(51, 41, 27));

    // Outside the picture's shape: wired, but neither seen nor clickable.
    new wxButton(this, kCloseButtonId, wxEmptyString, wxPoint(649, 0), wxSize(29, 16), 0,
                 wxDefaultValidator, "button");
    new wxButton(this, kMinimizeButtonId, wxEmptyString, wxPoint(620, 0), wxSize(29, 16), 0,
                 wxDefaultValidator, "button");

    // Two-step creation: the default constructor makes no window, and Create builds the gauge as a
    // child of the dialog.
    gauge_ = new BitmapGauge;
    gauge_->Create(Artwork::GaugeLeft(), Artwork::GaugeMiddle(), Artwork::GaugeRight(),
                   Artwork::GaugeEmpty(), this, wxPoint(24, 70), wxSize(315, 7), "gauge");

    const wxFont font(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                      wxString::FromUTF8("돋움"));
    // Matches the dialog's background colour, so the labels blend into the panel.
    const wxColour panel(51, 41, 27);

    percentText_ = new wxStaticText(this, kPercentTextId, "0%", wxPoint(311, 56), wxSize(30, 11),
                                    wxALIGN_RIGHT, "staticText");
    percentText_->SetFont(font);
    percentText_->SetForegroundColour(wxColour(255, 232, 188));
    percentText_->SetBackgroundColour(panel);

    statusLine_ = new wxStaticText(this, kStatusLineId, wxEmptyString, wxPoint(25, 56),
                                   wxSize(211, 11), 0, "staticText");
    statusLine_->SetFont(font);
    statusLine_->SetForegroundColour(wxColour(125, 109, 93));
    statusLine_->SetBackgroundColour(panel);

    // Started last, once gauge_, statusLine_ and percentText_ exist, because UpdateStatus
    // dereferences all three.
    timer_.Start(kStatusIntervalMs);
}

void FetchletDlg::UpdateStatus() {
    // When nothing was marked, the tick touches neither labels nor gauge, so ticks between changes
    // cost nothing.
    if (!statusDirty_)
        return;
    statusDirty_ = false;
    statusLine_->SetLabel(wxString::FromUTF8(statusText_));
    percentText_->SetLabel(PercentText(progress_));
    // The gauge's Create leaves the range at 100, so the first marked update switches it to
    // kGaugeRange and repaints.
    if (gauge_->range != kGaugeRange) {
        gauge_->range = kGaugeRange;
        gauge_->Refresh();
    }
    // The product is truncated. For example, 0.999 gives 299.7, which becomes 299 of 300, so the
    // bar is full only at 1.0.
    const int value = static_cast<int>(progress_ * kGaugeRange);
    // Repaints only when the value moves by a whole step, so smaller changes in progress do not
    // redraw the gauge.
    if (value != gauge_->value) {
        gauge_->value = value;
        gauge_->Refresh();
    }
}

void FetchletDlg::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PrepareDC(dc);
    if (background_.IsOk())
        dc.DrawBitmap(background_, 0, 0, true);
}

void FetchletDlg::OnEraseBackground(wxEraseEvent& event) {
    event.Skip();
}

// Every close request destroys the dialog, including a vetoable one. The destructor then resets
// update_, which stops a running download.
void FetchletDlg::OnClose(wxCloseEvent&) {
    Destroy();
}

// A left press records the grab point in client coordinates. Each drag event then moves the window
// by how far the pointer has moved from that point. Capture keeps the motion events coming when
// the pointer leaves the shaped window.
void FetchletDlg::OnMouse(wxMouseEvent& event) {
    if (event.LeftDown()) {
        dragStart_ = event.GetPosition();
        dragging_ = true;
        if (!HasCapture())
            CaptureMouse();
    } else if (event.LeftUp()) {
        dragStart_ = event.GetPosition();
        dragging_ = false;
        if (HasCapture())
            ReleaseMouse();
    } else if (event.Dragging() && event.LeftIsDown() && dragging_) {
        // Example: grabbed at (10, 5), a motion to (14, 5) moves the window 4 pixels right. The
        // pointer is then back at (10, 5) in the moved window's coordinates.
        Move(GetPosition() + (event.GetPosition() - dragStart_));
    }
    event.Skip();
}

void FetchletDlg::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The drag ends when capture is taken away, so nothing moves until the next left press.
    dragging_ = false;
}

void FetchletDlg::OnTimer(wxTimerEvent&) {
    UpdateStatus();
}

void FetchletDlg::OnPollTimer(wxTimerEvent&) {
    // Nothing to do here: the tick is followed by an idle event, which polls.
}

void FetchletDlg::OnCloseButton(wxCommandEvent&) {
    // Close(false) sends a vetoable close event, which OnClose answers by destroying the dialog.
    Close(false);
}

void FetchletDlg::OnMinimizeButton(wxCommandEvent&) {
    Iconize(true);
}

} // namespace fetchlet
