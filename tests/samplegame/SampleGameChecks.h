#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <zlib.h>

// The standard CRC-32 that the publisher's lists carry.
inline quint32 Crc32(const QByteArray& bytes) {
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

inline QString CrcText(quint32 crc) {
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}
