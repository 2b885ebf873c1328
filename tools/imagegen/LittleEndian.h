#pragma once

#include <QByteArray>
#include <QtEndian>

namespace imagegen {

// Appends a 16- or 32-bit value in little-endian byte order, as the Windows
// bitmap and icon headers store them.
inline void Put16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

inline void Put32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

} // namespace imagegen
