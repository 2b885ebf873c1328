#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The target file of a download, open for writing; closed when the object goes.
// Failures return false and leave errno's value in the `error` argument.
class DownloadFile {
public:
    enum class Mode {
        Empty,    // created, or emptied when it exists
        Keep,     // kept as it is, created when missing
        Existing, // kept as it is; missing is a failure
    };

    static std::optional<DownloadFile> Open(const std::string& path, Mode mode, int& error);

    DownloadFile(DownloadFile&& other) noexcept;
    DownloadFile& operator=(DownloadFile&& other) noexcept;
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;
    ~DownloadFile();

    bool Size(std::uint64_t& size, int& error) const;
    bool Seek(std::uint64_t position, int& error);
    // Writes all bytes at the current position.
    bool Write(const void* data, std::size_t size, int& error);
    // Sets the file's length (cuts or extends it).
    bool Resize(std::uint64_t size, int& error);
    bool Close(int& error);

private:
    explicit DownloadFile(int fd) : fd_(fd) {}

    int fd_ = -1;
};
