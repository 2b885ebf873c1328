#pragma once

#ifdef TAVRO_PLAIN_LOG
#include "platform/PlainLog.h"
#else
#include <QLoggingCategory>
#endif

namespace platform {

// Messages of the platform layer ("tavro.platform").
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace platform
