/*
 * Formats the installer's progress, speed and disk size labels with Qt, holding any progress just
 * under 1 at 99%.
 */
#include "installerapp/InstallerTexts.h"

#include <QLocale>

namespace installer {

float ClampedProgress(float rate) {
    // The labels stay at 99% until the worker reports exactly 1.
    if (rate > 0.99f && rate < 1.0f)
        return 0.99f;
    return rate;
}

QString PercentText(float rate) {
    return QString::asprintf("%.0f%%", static_cast<double>(ClampedProgress(rate) * 100));
}

QString SpeedText(qint64 bytesPerSecond) {
    // A zero speed gives an empty label instead of "0.0 bytes/sec".
    if (bytesPerSecond == 0)
        return QString();
    const double value = static_cast<double>(bytesPerSecond);
    // The steps are binary: 1536 gives "1.5 kB/s".
    if (value < 1024.0)
        return QStringLiteral("%1 %2").arg(value, 3, 'f', 1).arg(QStringLiteral("bytes/sec"));
    if (value < 1048576.0)
        return QStringLiteral("%1 %2").arg(value / 1024.0, 3, 'f', 1).arg(QStringLiteral("kB/s"));
    return QStringLiteral("%1 %2").arg(value / 1048576.0, 3, 'f', 1).arg(QStringLiteral("MB/s"));
}

QString DiskSizeText(double bytes) {
    // The steps are decimal and truncated: 2500000000 bytes give "2Gb", and exactly 1000000 gives
    // an empty label. %L1 adds the locale's digit grouping.
    if (bytes > 1000000000.0)
        return QStringLiteral("%L1Gb").arg(static_cast<qint64>(bytes / 1000000000.0));
    if (bytes > 1000000.0)
        return QStringLiteral("%L1Mb").arg(static_cast<qint64>(bytes / 1000000.0));
    return QString();
}

} // namespace installer
