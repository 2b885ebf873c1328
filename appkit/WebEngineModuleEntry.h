#pragma once

class QWidget;

namespace appkit {

// The name of the web engine module's entry (see below), looked up when the
// module is loaded.
inline constexpr char kWebEngineEntryName[] = "tavro_make_engine_view";
using WebEngineEntry = QWidget* (*)(int policy, QWidget* parent);

} // namespace appkit

// Makes an appkit::EngineView with the link policy `policy` (an
// appkit::LinkPolicy) as a child of `parent`, which owns it.
extern "C" QWidget* tavro_make_engine_view(int policy, QWidget* parent);
