#pragma once

#include "transfer/TorrentSettingKeys.h"

#include <QVariant>

#include <memory>

// The whole percentage libtorrent keeps for a ratio of the file (1.5 is 150);
// 0 for a ratio that is not finite or whose percentage is no int.
int RatioPercent(float ratio);

// A set of BitTorrent session settings: the ones a torrent batch applies to
// the session, and what "setting.ini" saves and loads. A setting left unset
// reads as libtorrent's default and is not applied.
class TorrentSettings {
public:
    // Nothing set.
    TorrentSettings();
    ~TorrentSettings();
    TorrentSettings(const TorrentSettings& other);
    TorrentSettings& operator=(const TorrentSettings& other);
    TorrentSettings(TorrentSettings&&) noexcept;
    TorrentSettings& operator=(TorrentSettings&&) noexcept;

    // What every torrent batch starts from: libtorrent's preset for a seed
    // box, with fewer connections, no disk cache and web seeds kept, and
    // every other setting of the file at libtorrent's default (so no limit).
    static TorrentSettings BatchPreset();

    // Whether this libtorrent still has the setting a key names.
    static bool Knows(const TorrentSettingKey& key);

    // The value as the file holds it: an int, a bool, or for the four ratio
    // keys a float (libtorrent keeps those as whole percentages). Invalid when
    // libtorrent does not have the setting.
    QVariant Value(const TorrentSettingKey& key) const;
    // Sets the setting from a file value, converted like QVariant's toInt,
    // toBool and toFloat (a text that is no number, and a ratio that is not
    // finite or out of range, gives 0). False when
    // libtorrent does not have the setting.
    bool SetValue(const TorrentSettingKey& key, const QVariant& value);

    // Bytes per second; 0 is unlimited.
    void SetRateLimits(int download, int upload);

    // The libtorrent form, for the transfer code's own use.
    struct Impl;
    Impl& Internals() { return *m_impl; }
    const Impl& Internals() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};
