/*
 * Defines lcAppkit, the "tavro.appkit" logging category that appkit's warnings and notes go to.
 */
#include "appkit/AppkitLog.h"

namespace appkit {

Q_LOGGING_CATEGORY(lcAppkit, "tavro.appkit")

} // namespace appkit
