#pragma once

#include <span>

// The type a setting's value has in "setting.ini".
enum class TorrentSettingType { Int, Bool, Float };

// One key of the group "torrent" of "setting.ini": the name of the session
// setting it holds and the type of its value in the file. A key without
// effect names a setting that libtorrent 2.0 keeps only under its old name
// and no longer acts on, or one that only libtorrent's own disk back ends
// read (the session writes through TorrentDiskIo).
struct TorrentSettingKey {
    const char* name;
    TorrentSettingType type;
    bool hasEffect = true;
};

// Every key of the group, in the order in which the file is written and read.
std::span<const TorrentSettingKey> TorrentSettingKeys();

// The key of that name; null for a name that is no key.
const TorrentSettingKey* FindTorrentSettingKey(const char* name);
