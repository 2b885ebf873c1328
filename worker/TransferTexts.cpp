/*
 * Formats transfer progress for display: remaining time built from unit texts in the message
 * table, and speed scaled to bytes, kB or MB per second with one decimal.
 */
#include "worker/TransferTexts.h"

#include "worker/MessageTable.h"

#include <algorithm>

QString RemainTimeText(int seconds) {
    QString text;
    bool hours = false;
    bool minutes = false;
    if (seconds >= 3600) {
        // The five-hour cap of 18000 seconds applies only when at least an hour remains.
        seconds = std::min(seconds, 18000);
        text += QString::number(seconds / 3600) + GetMessageText(21);
        seconds %= 3600;
        hours = true;
    }
    if (seconds >= 60) {
        if (hours)
            text += QLatin1Char(' ');
        text += QString::number(seconds / 60) + GetMessageText(22);
        seconds %= 60;
        minutes = true;
    }
    // Seconds are dropped when both hours and minutes are shown. For example, 3725 gives 1 hour 2
    // minutes with the 5 seconds dropped, while 3605 gives hours and seconds.
    if (seconds > 0 && !(hours && minutes)) {
        if (hours || minutes)
            text += QLatin1Char(' ');
        text += QString::number(seconds) + GetMessageText(23);
    }
    return text;
}

QString BpsText(double bytesPerSecond) {
    double value = bytesPerSecond;
    QString unit = QStringLiteral("bytes/sec");
    if (bytesPerSecond >= 1048576.0) {
        value = bytesPerSecond / 1048576.0;
        unit = QStringLiteral("MB/s");
    } else if (bytesPerSecond >= 1024.0) {
        value = bytesPerSecond / 1024.0;
        unit = QStringLiteral("kB/s");
    }
    // For example, 1572864 bytes per second is at least 1048576, so it prints as "1.5 MB/s".
    return QStringLiteral("%1 %2").arg(value, 3, 'f', 1).arg(unit);
}
