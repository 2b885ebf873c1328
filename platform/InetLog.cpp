/*
 * Defines the logging category that carries the HTTP layer's warnings.
 */
#include "platform/InetLog.h"

namespace platform {

Q_LOGGING_CATEGORY(lcInet, "tavro.http")

} // namespace platform
