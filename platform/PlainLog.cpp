/*
 * Formats a message into a fixed stack buffer and prints it to standard error with its category
 * and level.
 */
#include "platform/PlainLog.h"

#include <cstdarg>
#include <cstdio>

namespace platform {

void PlainLogWrite(const PlainLogCategory& category, const char* level, const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s: %s: %s\n", category.name, level, message);
}

} // namespace platform
