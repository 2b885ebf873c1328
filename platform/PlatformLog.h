#pragma once

#include <QLoggingCategory>

namespace platform {

// Messages of the platform layer ("tavro.platform").
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace platform
