/*
 * Ties one engine pak file handle to the holder's life, so it is closed exactly once; copying is
 * deleted so that no two holders close the same handle.
 */
#pragma once

#include "engine/PakWrappers.h"

#include <QString>

// A file inside a mounted pak, open for reading until the holder goes.
class PackedFile {
public:
    explicit PackedFile(const QString& path) : m_handle(engine::OpenFileInPak(path)) {}
    ~PackedFile() {
        // A zero handle means the open failed, so there is nothing to close.
        if (m_handle != 0)
            engine::CloseFileInPak(m_handle);
    }
    PackedFile(const PackedFile&) = delete;
    PackedFile& operator=(const PackedFile&) = delete;

    bool IsOpen() const { return m_handle != 0; }
    quint64 Size() const { return engine::GetFileSizeInPak(m_handle); }
    std::size_t Read(void* buffer, std::size_t count) {
        return engine::ReadFileInPak(m_handle, buffer, count);
    }

private:
    PakFileHandle m_handle;
};
