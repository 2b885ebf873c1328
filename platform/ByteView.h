#pragma once

#include <QtGlobal>

#include <vector>

namespace platform {

// Reads little- or big-endian numbers out of a block of bytes. A read beyond
// the block gives 0 and marks the view as failed; callers check ok() once
// after a group of reads instead of after each.
class ByteView {
public:
    explicit ByteView(const std::vector<unsigned char>& bytes, bool bigEndian = false)
        : bytes_(bytes), bigEndian_(bigEndian) {}
    // The view keeps a reference: it must not outlive its bytes.
    ByteView(std::vector<unsigned char>&&, bool = false) = delete;

    bool ok() const { return ok_; }
    quint64 size() const { return bytes_.size(); }
    bool contains(quint64 offset, quint64 count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    quint8 u8(quint64 offset) const { return quint8(load(offset, 1)); }
    quint16 u16(quint64 offset) const { return quint16(load(offset, 2)); }
    quint32 u32(quint64 offset) const { return quint32(load(offset, 4)); }
    quint64 u64(quint64 offset) const { return load(offset, 8); }

private:
    quint64 load(quint64 offset, unsigned count) const {
        if (!contains(offset, count)) {
            ok_ = false;
            return 0;
        }
        quint64 value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned index = bigEndian_ ? i : count - 1 - i;
            value = value << 8 | bytes_[static_cast<size_t>(offset + index)];
        }
        return value;
    }

    const std::vector<unsigned char>& bytes_;
    bool bigEndian_;
    mutable bool ok_ = true;
};

} // namespace platform
