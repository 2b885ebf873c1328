#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace lists {

// A CRC-32 as the lists write it: hexadecimal digits of either case, with an
// optional "0x" or "0X" in front, worth at most 32 bits (leading zeros are
// free). Anything else, whitespace and signs included, gives nothing.
std::optional<quint32> ParseListCrc(QStringView text);

// A decimal number read the way atoi reads it: leading whitespace, an optional
// sign, then the leading digits; no digits gives 0. Values beyond the int range
// are clamped to it.
int LeadingInt(const char* text);

} // namespace lists
