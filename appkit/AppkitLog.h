/*
 * Declares lcAppkit so that any file including this header can log with qCWarning or qCInfo.
 */
#pragma once

#include <QLoggingCategory>

namespace appkit {

Q_DECLARE_LOGGING_CATEGORY(lcAppkit)

} // namespace appkit
