#pragma once

#ifdef TAVRO_PLAIN_LOG
#include "platform/PlainLog.h"
#else
#include <QLoggingCategory>
#endif

namespace platform {

// Messages of the HTTP layer ("tavro.http").
Q_DECLARE_LOGGING_CATEGORY(lcInet)

} // namespace platform
