#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace lists {

// "a.b.c.d" (four decimal parts from 0 to 65535) as a << 48 | b << 32 | c << 16 | d.
// Text after a fourth "." is ignored. Fewer than four parts, or a part that is
// empty, holds anything but digits or exceeds 65535, gives nothing.
std::optional<quint64> ParseVersionText(const QString& text);

// The version number as "a.b.c.d".
QString VersionText(quint64 version);

} // namespace lists
