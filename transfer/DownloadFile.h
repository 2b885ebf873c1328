#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The target file of a download, open for writing and held alone under its
// lock (flock), as every writer of the game's files holds them; closed, and
// the lock released, when the object goes. Failures return false and leave
// errno's value in the `error` argument.
class DownloadFile {
public:
    enum class Mode {
        Empty,    // created, or emptied when it exists
        Keep,     // kept as it is, created when missing
        Existing, // kept as it is; missing is a failure
    };

    // Nothing of the file changes before its lock is held: a file that
    // another program holds (a mounted pak, a file another worker writes)
    // keeps its bytes, and `error` is EWOULDBLOCK. A file system that keeps
    // no locks (ENOLCK, EOPNOTSUPP) is written unlocked, and the log says so
    // once per process.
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

    bool HoldAlone(const std::string& path, bool& regular, int& error);

    int fd_ = -1;
};
