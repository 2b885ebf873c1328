#include "appkit/ProgramEnvironment.h"

#include "platform/StartEnvironment.h"

namespace appkit {

void SetProgramEnvironment() {
    using platform::StartEnvironment;
    // The pages are drawn in software (see EngineView), so on X the
    // application's shared OpenGL context is made without a graphics driver:
    // loading one would cost the start about a quarter of a second and tens
    // of MiB that stay for the program's life.
    StartEnvironment::Set("QT_XCB_GL_INTEGRATION", "none", StartEnvironment::Mode::KeepExisting);
    // The web engine sets this as it starts, once the window is on screen and
    // the worker downloads on other threads. Set here first, glibc keeps the
    // text and the engine's setenv writes back the very same entry: the
    // environment that the other threads read does not change under them.
    StartEnvironment::Set("force_s3tc_enable", "true", StartEnvironment::Mode::Overwrite);
}

} // namespace appkit
