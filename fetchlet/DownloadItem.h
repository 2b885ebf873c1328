#pragma once

#include <cstdint>
#include <string>

namespace fetchlet {

// One file of the launcher file list to bring up to date.
struct DownloadItem {
    std::string url;       // absolute HTTP URL
    std::string localPath; // where the file lives, under the program folder
    std::uint32_t crc = 0; // 0: no check, the file is always fetched

    bool operator==(const DownloadItem&) const = default;
};

} // namespace fetchlet
