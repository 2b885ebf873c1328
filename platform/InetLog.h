#pragma once

#include <QLoggingCategory>

namespace platform {

// Messages of the HTTP layer ("tavro.http").
Q_DECLARE_LOGGING_CATEGORY(lcInet)

} // namespace platform
