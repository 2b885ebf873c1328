#pragma once

#include <QString>
#include <QtGlobal>

// Texts of the installer window.
namespace installer {

// The ratio as shown by the percent labels: rounded to whole percent, never
// 100% before the worker reports exactly 1 ("99%" for 0.995).
float ClampedProgress(float rate);
QString PercentText(float rate);

// The speed line: "" for 0, else the rate with one decimal and its unit
// ("1023.0 bytes/sec", "1.5 kB/s", "1.0 MB/s").
QString SpeedText(qint64 bytesPerSecond);

// The space the disk-space warning asks for: whole gigabytes above 10^9
// bytes ("2Gb"), whole megabytes above 10^6 ("1,000Mb" in the locale's digit
// grouping), else empty.
QString DiskSizeText(double bytes);

} // namespace installer
