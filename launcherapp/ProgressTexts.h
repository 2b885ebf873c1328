#pragma once

#include <QString>
#include <QtGlobal>

// The texts and bar values the launcher window shows for the worker's
// progress, speed and disk-space figures.
namespace progress_texts {

// A ratio from 0 to 1 as the window shows it: just below 1 it stays at 99%.
struct RateDisplay {
    QString percent; // "99%"
    int barValue;    // on a bar from 0 to kBarMaximum
};
inline constexpr int kBarMaximum = 1000000;
RateDisplay ShowRate(double ratio);

// Bytes per second as "%1 %2" with one decimal: "1023.0 bytes/sec",
// "1.0 kB/s", "1.5 MB/s"; empty for 0.
QString FormatBps(qint64 bytesPerSecond);

// "done/total" in the default locale's digit grouping.
QString CountText(int value, int max);

// The count label: the count followed by " (speed)" when a speed is known.
QString CountLabel(const QString& count, const QString& speed);

// The size in the disk-space warning: whole gigabytes above 10^9 bytes
// ("2Gb"), whole megabytes above 10^6 ("1,000Mb"), else empty.
QString DiskNeedText(double bytes);

} // namespace progress_texts
