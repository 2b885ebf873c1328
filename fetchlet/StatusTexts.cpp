/*
 * Builds the pieces of the mini downloader's status line: a speed scaled to K or M with two
 * decimals, a remaining time in at most two units, the file name cut from a path, and a percent.
 * DownloadStatusLine joins the file name, time and speed into one bracketed line.
 */
#include "fetchlet/StatusTexts.h"

#include <cstdio>

namespace fetchlet {

namespace {

// Each caller passes a double and a suffix that match "%.2f%s"; 64 bytes hold even the largest
// uint32 speed.
std::string Format(const char* format, double value, const char* suffix) {
    char text[64];
    std::snprintf(text, sizeof text, format, value, suffix);
    return text;
}

} // namespace

std::string SpeedText(std::uint32_t bytesPerSecond) {
    const double b = bytesPerSecond;
    // The steps are binary: 1536 gives "1.50K", and 1048576 gives "1.00M".
    if (bytesPerSecond < 1024)
        return Format("%.2f%s", b, "");
    if (bytesPerSecond < 1048576)
        return Format("%.2f%s", b / 1024, "K");
    return Format("%.2f%s", b / 1048576, "M");
}

std::string RemainTimeText(std::uint32_t seconds) {
    const std::uint32_t hours = seconds / 3600;
    const std::uint32_t minutes = (seconds % 3600) / 60;
    const std::uint32_t rest = seconds % 60;
    std::string text;
    const auto append = [&text](std::uint32_t value, char unit) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(value);
        text += unit;
    };
    if (hours > 0)
        append(hours, 'h');
    if (minutes > 0)
        append(minutes, 'm');
    // Seconds are dropped only when both hours and minutes show: 3725 gives "1h 2m", while 3605
    // gives "1h 5s". Zero units are skipped, so 0 gives an empty string.
    if (rest > 0 && !(hours > 0 && minutes > 0))
        append(rest, 's');
    return text;
}

std::string FileNamePart(std::string_view path) {
    // Both separators count, so "a\b/c.pak" gives "c.pak", and a name without a separator comes
    // back whole.
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DownloadStatusLine(std::string_view fileName, std::uint32_t remainSeconds,
                               std::uint32_t bytesPerSecond) {
    std::string line(fileName);
    line += " [";
    const std::string time = RemainTimeText(remainSeconds);
    // With no time left, for example 0 seconds at 2048 bytes per second, the line reads "file
    // [2.00K]".
    if (!time.empty()) {
        line += time;
        line += " | ";
    }
    line += SpeedText(bytesPerSecond);
    line += ']';
    return line;
}

std::string PercentText(float progress) {
    char text[64];
    // Nothing is clamped: 1.234 gives "123%".
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(progress) * 100);
    return text;
}

} // namespace fetchlet
