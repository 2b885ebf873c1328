#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The texts of the mini downloader's status line.
namespace fetchlet {

// Bytes per second as "1023.00", "1.50K" or "3.00M".
std::string SpeedText(std::uint32_t bytesPerSecond);
// Remaining seconds as "1h 2m", "1h 5s", "1m 5s", "42s"; empty for 0.
std::string RemainTimeText(std::uint32_t seconds);
// The part of a path after its last "/" or "\".
std::string FileNamePart(std::string_view path);
// "<file> [<time> | <speed>]", the time part left out when it is empty.
std::string DownloadStatusLine(std::string_view fileName, std::uint32_t remainSeconds,
                               std::uint32_t bytesPerSecond);
// Progress 0..1 (or above) as the percent text "50%".
std::string PercentText(float progress);

} // namespace fetchlet
