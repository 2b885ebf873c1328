#pragma once

namespace rapsend {

// Started detached, the report sender may have no display at all: without one
// (and without an explicit QT_QPA_PLATFORM) it runs on the offscreen platform.
// Call before the application object is built.
void UseOffscreenWithoutDisplay();

// Whether a message box can reach anyone. On the offscreen and minimal
// platforms nobody could close a modal box, so the program would never end.
bool CanShowMessageBoxes();

} // namespace rapsend
