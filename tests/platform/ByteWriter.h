/*
 * Builds binary images for tests. ByteWriter puts 1-, 2-, 4- or 8-byte integers at any offset in
 * little- or big-endian order, into the public bytes vector. WriteFile then saves all of that
 * vector, or only its first bytes, to a file.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

// Builds a binary file byte by byte: numbers of a given width and byte order
// at given offsets, growing the buffer as needed.
class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian = false) : bigEndian_(bigEndian) {}

    void put(std::uint64_t offset, std::uint64_t value, unsigned width) {
        // The buffer grows to offset+width and any gap is zero-filled, so fields can be written in
        // any order.
        if (bytes.size() < offset + width)
            bytes.resize(offset + width, 0);
        for (unsigned i = 0; i < width; ++i) {
            // For example, put(2, 0x1234, 2) stores 34 12 at bytes 2 and 3 in little-endian order,
            // and 12 34 in big-endian order.
            const unsigned shift = 8 * (bigEndian_ ? width - 1 - i : i);
            bytes[offset + i] = static_cast<unsigned char>(value >> shift);
        }
    }
    void put8(std::uint64_t offset, std::uint64_t value) { put(offset, value, 1); }
    void put16(std::uint64_t offset, std::uint64_t value) { put(offset, value, 2); }
    void put32(std::uint64_t offset, std::uint64_t value) { put(offset, value, 4); }
    void put64(std::uint64_t offset, std::uint64_t value) { put(offset, value, 8); }
    void putText(std::uint64_t offset, const char* text, std::uint64_t size) {
        for (std::uint64_t i = 0; i < size; ++i)
            put8(offset + i, static_cast<unsigned char>(text[i]));
    }

    std::vector<unsigned char> bytes;

private:
    bool bigEndian_;
};

inline bool WriteFile(const QString& path, const std::vector<unsigned char>& bytes,
                      size_t size = SIZE_MAX) {
    QFile file(path);
    // Truncate stops a longer earlier file from leaving its tail behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A size below the buffer's length writes a cut-short image. The default SIZE_MAX writes the
    // whole buffer.
    const size_t count = size < bytes.size() ? size : bytes.size();
    return file.write(reinterpret_cast<const char*>(bytes.data()), qint64(count)) == qint64(count);
}
