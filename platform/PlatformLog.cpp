/*
 * Defines the lcPlatform category for either Qt or plain logging builds.
 */
#include "platform/PlatformLog.h"

namespace platform {

Q_LOGGING_CATEGORY(lcPlatform, "tavro.platform")

} // namespace platform
