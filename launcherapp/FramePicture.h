#pragma once

#include <QImage>

// The window's frame picture ("launcher_frame.png", as large as the window)
// is the one large picture of the form: decoding it on the window's thread
// would hold the window back about as long as building the rest of it.
// Prefetch, called once the application object exists (image loading needs
// its library paths), starts decoding it on a thread of its own while the
// rest of the window is built. Take hands the picture to the form, waiting
// for the decoding when it is still going, or decoding it there when
// Prefetch was not called.
namespace frame_picture {

inline constexpr char kPath[] = ":/ovlauncher/Resources/launcher_frame.png";

void Prefetch();

// The picture, premultiplied for drawing; null when it cannot be read (logged).
QImage Take();

} // namespace frame_picture
