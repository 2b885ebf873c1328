#pragma once

// The toolkit in a test program: started once per process on the test's X
// display, and an event loop run until a condition holds.

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace fetchlet_test {

inline void StartToolkit() {
    static const bool started = [] {
        wxApp::SetInstance(new wxApp);
        static char name[] = "fetchlet_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        const bool ok = wxEntryStart(argc, argv);
        wxImage::AddHandler(new wxPNGHandler);
        return ok;
    }();
    if (!started)
        throw std::runtime_error("the toolkit did not start (no X display?)");
}

// Runs the toolkit's event loop until `done` holds or `limit` has passed;
// the result of `done` at the end.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || std::chrono::steady_clock::now() > deadline)
            loop.Exit();
    });
    timer.Start(10);
    loop.Run();
    timer.Stop();
    return done();
}

// Where a test puts a window whose pixels it reads from the screen (a shaped
// window, or a wx window with native children, which cannot draw itself
// into a picture). The display tests share one Xvfb and run side by side;
// the windows of all the others open left of x = 830, so this strip on the
// right shows nothing else. Each such test takes a row of its own.
inline wxPoint ScreenReadingSpot(int row) {
    return wxPoint(860, 40 + row * 140);
}

// Where the tests leave their screenshots.
inline std::string ScreenshotPath(const std::string& name) {
    std::filesystem::create_directories(FETCHLET_SCREENSHOT_DIR);
    return std::string(FETCHLET_SCREENSHOT_DIR) + "/" + name;
}

} // namespace fetchlet_test
