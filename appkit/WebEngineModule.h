#pragma once

#include "appkit/LinkPolicy.h"

#include <QString>

class QWidget;

namespace appkit {

// The web engine lives in a module of its own, "ovwebview.so" beside the
// program: linked into the program, the engine would be loaded and set up
// before the program's first line runs, and its window would come late.
// The module is loaded on the first call to MakeView and stays loaded.
class WebEngineModule {
public:
    static constexpr char kFileName[] = "ovwebview.so";

    // The module's path: beside the program; in test and demo builds, where
    // the build put it when there is none beside the program.
    static QString Path();

    // A new engine view (appkit::EngineView) as a child of `parent`, or null
    // when the module cannot be loaded; the reason is logged once.
    static QWidget* MakeView(LinkPolicy policy, QWidget* parent);
};

} // namespace appkit
