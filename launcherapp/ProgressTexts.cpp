/*
 * Builds the strings and bar values for the window's progress display as independent functions.
 * Translated text goes through the "ovlauncher" context, so the window's translation file covers
 * these strings too.
 */
#include "launcherapp/ProgressTexts.h"

#include <QCoreApplication>

namespace progress_texts {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("ovlauncher", text);
}

} // namespace

RateDisplay ShowRate(double ratio) {
    // A value such as 0.996 would print as "100%" with "%.0f", so it is held at 0.99, giving "99%"
    // and bar 990000. Only exactly 1 shows full.
    if (ratio > 0.99 && ratio < 1.0)
        ratio = 0.99;
    return {QString::asprintf("%.0f%%", ratio * 100.0),
            static_cast<int>(ratio * static_cast<double>(kBarMaximum))};
}

QString FormatBps(qint64 bytesPerSecond) {
    const double v = static_cast<double>(bytesPerSecond);
    if (v == 0.0)
        return QString();
    double value = v;
    const char* unit = "bytes/sec";
    if (v >= 1048576.0) {
        value = v / 1048576.0;
        unit = "MB/s";
    } else if (v >= 1024.0) {
        value = v / 1024.0;
        unit = "kB/s";
    }
    // Width 3 pads with spaces: for example 1536 bytes/s is 1536/1024 = 1.5, giving "1.5 kB/s".
    return Tr("%1 %2").arg(value, 3, 'f', 1, QLatin1Char(' ')).arg(QLatin1String(unit));
}

QString CountText(int value, int max) {
    return Tr("%L1/%L2").arg(value).arg(max);
}

QString CountLabel(const QString& count, const QString& speed) {
    if (speed.isEmpty())
        return count;
    return count + Tr(" (") + speed + Tr(")");
}

QString DiskNeedText(double bytes) {
    // The thresholds are strict and decimal: exactly 10^9 bytes falls to the megabyte branch as
    // 1000 (locale-grouped) Mb. Whole units are truncated, not rounded.
    if (bytes > 1000000000.0)
        return QStringLiteral("%L1Gb").arg(static_cast<qint64>(bytes / 1000000000.0));
    if (bytes > 1000000.0)
        return QStringLiteral("%L1Mb").arg(static_cast<qint64>(bytes / 1000000.0));
    return QString();
}

} // namespace progress_texts
