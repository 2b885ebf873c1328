/*
 * Formats sizes and rates for the status lines. AddSuffix scales by 1000 per unit and leaves the
 * number to ToString, which cuts printf output to a fixed width.
 */
#include "transfer/StatusText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

std::string ToString(float value, int width, int precision) {
    char text[20];
    const int written =
        std::snprintf(text, sizeof text, "%*.*f", width, precision, static_cast<double>(value));
    // snprintf returns the full length or a negative value. Clamping keeps only the first `width`
    // characters that really sit in the buffer.
    const int kept =
        std::clamp(std::min(written, static_cast<int>(sizeof text) - 1), 0, std::max(width, 0));
    return std::string(text, static_cast<std::size_t>(kept));
}

std::string AddSuffix(float value, const char* suffix) {
    const std::string tail = suffix ? suffix : "";
    if (value == 0.0f) {
        return std::string(6 + tail.size(), ' ');
    }
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
    // 999999 gives 999.999, printed "999.999" and cut to "999.", so the result is "999.kB".
    for (const char* unit : kUnits) {
        value = value / 1000.0f;
        if (std::fabs(value) < 1000.0f) {
            return ToString(value, 4, 3) + unit + tail;
        }
    }
    // Anything past the TB step is shown in PB, however large it is.
    value = value / 1000.0f;
    return ToString(value, 4, 3) + "PB" + tail;
}
