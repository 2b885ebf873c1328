#pragma once

// Milliseconds since the calling process started, from the start time the
// kernel keeps for it: what a player waits from the click on. -1 when
// /proc/self/stat cannot be read. Header only, so that a program can use it
// with nothing but Qt Core.

#include <QFile>

#include <ctime>
#include <unistd.h>

namespace platform {

inline double MillisecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray text = stat.readAll();
    // Field 22 (start time in clock ticks since boot) counts from after the
    // command name, which may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1.0;
    const double startSeconds = fields[19].toDouble() / static_cast<double>(::sysconf(_SC_CLK_TCK));
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
            startSeconds) *
           1000.0;
}

} // namespace platform
