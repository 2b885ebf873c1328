#pragma once

#include "fetchlet/FilesUpdateObserver.h"
#include "fetchlet/MessageBoxes.h"

#include "platform/NamedMutex.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

class wxStaticText;

namespace writer {
class WriterConnection;
}

namespace fetchlet {

class BitmapGauge;
class FilesUpdate;

// The mini downloader's one window: a borderless picture in the shape of its
// background, with the gauge, a status line and a percent text, dragged with
// the left button. Driven by idle events, it takes the run mutex "Tavro2",
// brings the launcher's files up to date (itself, or through the folder
// writer when it cannot write its folder), starts "ovlauncher.exe" with the
// launch token and the program's arguments, and closes. Every error is a box, after which it
// closes.
class FetchletDlg : public wxDialog, private FilesUpdateObserver {
public:
    FetchletDlg(const wxString& title, const wxSize& size,
                std::unique_ptr<MessageBoxes> boxes = MakeMessageBoxes());
    ~FetchletDlg() override;

    // What the application hands over before the dialog is shown.
    void SetBaseFolder(const std::string& folder) { baseFolder_ = folder; }
    void SetForwardedArguments(std::vector<std::string> arguments) {
        forwardedArguments_ = std::move(arguments);
    }
    // Taken from the build settings at construction; tests may change them.
    void SetBaseUrl(const std::string& url) { baseUrl_ = url; }
    void SetLaunchToken(const std::string& token) { launchToken_ = token; }
    // The folder writer that updates the files in a folder this program
    // cannot write; it is passed on to the launcher.
    void SetWriter(std::shared_ptr<writer::WriterConnection> writer) {
        writer_ = std::move(writer);
    }

    // The status as the sequence left it and as the window shows it.
    const std::string& StatusText() const { return statusText_; }
    float Progress() const { return progress_; }
    BitmapGauge* Gauge() const { return gauge_; }
    wxStaticText* StatusLine() const { return statusLine_; }
    wxStaticText* PercentLabel() const { return percentText_; }
    const wxBitmap& Background() const { return background_; }

    // Shows the status text and progress when they changed (the timer's work).
    void UpdateStatus();

private:
    void CreateControls();

    // The update sequence.
    void OnIdle(wxIdleEvent& event);
    bool CheckSingleInstance();
    void StartUpdate();
    void StartLauncher();
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int ShowBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);

    // What the update tells.
    void FilesStatus(const std::string& text) override;
    void FilesProgress(float progress) override;
    void FilesError(FilesErrorKind kind, const std::string& text) override;
    void FilesDone() override;

    // The window.
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnPollTimer(wxTimerEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnMinimizeButton(wxCommandEvent& event);

    std::unique_ptr<MessageBoxes> boxes_;
    std::shared_ptr<writer::WriterConnection> writer_;
    std::unique_ptr<FilesUpdate> update_;
    std::string baseFolder_;
    std::string baseUrl_;
    std::string launchToken_;
    std::vector<std::string> forwardedArguments_;
    bool errorShown_ = false;
    bool boxOpen_ = false; // a box's own event loop runs; the sequence waits
    bool statusDirty_ = true;
    int step_ = 0;
    bool finished_ = false;
    platform::NamedMutex runMutex_;
    std::string statusText_;
    float progress_ = 0;

    wxBitmap background_;
    wxTimer timer_;
    wxTimer pollTimer_;
    bool dragging_ = false;
    wxPoint dragStart_;
    BitmapGauge* gauge_ = nullptr;        // child window, owned by the dialog
    wxStaticText* percentText_ = nullptr; // child window
    wxStaticText* statusLine_ = nullptr;  // child window

    wxDECLARE_EVENT_TABLE();
};

} // namespace fetchlet
