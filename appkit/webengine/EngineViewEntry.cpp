// The web engine module's entry, looked up by name by appkit::WebEngineModule.
#include "appkit/WebEngineModuleEntry.h"
#include "appkit/webengine/EngineView.h"

extern "C" __attribute__((visibility("default"))) QWidget* tavro_make_engine_view(int policy,
                                                                                  QWidget* parent) {
    return new appkit::EngineView(static_cast<appkit::LinkPolicy>(policy), parent);
}
