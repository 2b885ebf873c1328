/*
 * Turns one torrent's status row into a single text line. StateName picks the state word, and
 * Bytes turns counters into suffixed sizes through AddSuffix. TorrentStatusLine runs snprintf
 * twice over one format, once to measure the line and once to write it.
 */
#include "transfer/TorrentStatusLine.h"

#include "transfer/StatusText.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

const char* StateName(const TorrentStatusRow& row) {
    // A paused row is reported as queued or paused by autoManaged alone, before state is looked
    // at.
    if (row.paused)
        return row.autoManaged ? "queued" : "paused";
    static constexpr std::array<const char*, 8> kNames = {
        "checking (q)", "checking", "dl metadata", "downloading",
        "finished",     "seeding",  "allocating",  "checking (r)"};
    // A state outside 0..7 gives an empty word instead of reading past the table.
    if (row.state < 0 || row.state >= static_cast<int>(kNames.size()))
        return "";
    return kNames[static_cast<std::size_t>(row.state)];
}

// The value is converted to float before AddSuffix, so counters above about 16 million lose their
// lowest digits.
std::string Bytes(qint64 value, const char* suffix = nullptr) {
    return AddSuffix(static_cast<float>(value), suffix);
}

} // namespace

QString TorrentStatusLine(const TorrentStatusRow& row) {
    const std::string downRate = Bytes(row.downloadRate, "/s");
    const std::string down = Bytes(row.totalDownload);
    const std::string upRate = Bytes(row.uploadRate, "/s");
    const std::string up = Bytes(row.totalUpload);
    const std::string allDown = Bytes(row.allTimeDownload);
    const std::string allUp = Bytes(row.allTimeUpload);
    // With no tracker count (-1), the peer list stands in. For example, listPeers 10 and listSeeds
    // 4 give 6 downloaders and 4 seeds.
    const int downloaders =
        row.numIncomplete >= 0 ? row.numIncomplete : row.listPeers - row.listSeeds;
    const int seeds = row.numComplete >= 0 ? row.numComplete : row.listSeeds;

    static constexpr const char* kFormat =
        "%s%-13s down: %s (%s) up: %s (%s) swarm: %4d:%4d  bw queue: (%d|%d) all-time (Rx: %s "
        "Tx: %s) seed rank: %x %c\n";
    const auto format = [&](char* out, std::size_t size) {
        // The "[F] " mark is shown only for a torrent that is neither paused nor auto-managed.
        return std::snprintf(out, size, kFormat, (!row.paused && !row.autoManaged) ? "[F] " : "",
                             StateName(row), downRate.c_str(), down.c_str(), upRate.c_str(),
                             up.c_str(), downloaders, seeds, row.upBandwidthQueue,
                             row.downBandwidthQueue, allDown.c_str(), allUp.c_str(),
                             static_cast<unsigned>(row.seedRank), row.needSaveResume ? 'S' : ' ');
    };
    // In the measuring pass, a null buffer makes snprintf return the length without the
    // terminator. A value of zero or less gives an empty string.
    const int length = format(nullptr, 0);
    if (length <= 0)
        return {};
    // One extra byte takes the terminator that snprintf writes; the resize below drops it again.
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    format(line.data(), line.size());
    line.resize(static_cast<std::size_t>(length));
    return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}
