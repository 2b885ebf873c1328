#pragma once

#include <QString>

// Remaining time in at most two units, "1시간 2분", "2분 5초", "45초"; capped
// at five hours; empty for 0 or less.
QString RemainTimeText(int seconds);

// Transfer speed with its unit: "512.0 bytes/sec", "2.0 kB/s", "1.5 MB/s".
QString BpsText(double bytesPerSecond);
