#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace platform {

// A program file's version a.b.c.d: four unsigned 16-bit parts.
struct FileVersion {
    std::array<quint16, 4> parts{};

    // a << 48 | b << 32 | c << 16 | d
    quint64 packed() const;
    // "a.b.c.d"
    QString toText() const;
    static FileVersion FromPacked(quint64 packed);

    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The file version of a program or library: the fixed version information of
// a Windows program's version resource, or the version note that our own
// builds carry (see cmake/FileVersion.cmake). Empty for a missing or
// unreadable file, a file without a version and a malformed file.
std::optional<FileVersion> ReadFileVersion(const QString& path);

} // namespace platform
