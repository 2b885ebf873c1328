#include "transfer/TorrentSettings.h"

#include "transfer/TorrentSettingsImpl.h"

#include <libtorrent/session.hpp>

#include <cmath>

namespace {

// libtorrent's index of a key's setting, or -1 when it no longer has it.
int SettingIndex(const TorrentSettingKey& key) {
    return lt::setting_by_name(key.name);
}

bool IsIntSetting(int index) {
    return (index & lt::settings_pack::type_mask) == lt::settings_pack::int_type_base;
}

bool IsBoolSetting(int index) {
    return (index & lt::settings_pack::type_mask) == lt::settings_pack::bool_type_base;
}

void SetByName(lt::settings_pack& pack, const char* name, int value) {
    const int index = lt::setting_by_name(name);
    if (IsIntSetting(index))
        pack.set_int(index, value);
}

void SetByName(lt::settings_pack& pack, const char* name, bool value) {
    const int index = lt::setting_by_name(name);
    if (IsBoolSetting(index))
        pack.set_bool(index, value);
}

} // namespace

int RatioPercent(float ratio) {
    // Computed in double, where every float times 100 is exact enough; a value
    // whose percentage is no int is malformed and reads as 0, like a text
    // that is no number.
    const double percent = std::round(static_cast<double>(ratio) * 100.0);
    if (!std::isfinite(percent) || percent < -2147483648.0 || percent > 2147483647.0)
        return 0;
    return static_cast<int>(percent);
}

TorrentSettings::TorrentSettings() : m_impl(std::make_unique<Impl>()) {}
TorrentSettings::~TorrentSettings() = default;
TorrentSettings::TorrentSettings(const TorrentSettings& other)
    : m_impl(std::make_unique<Impl>(*other.m_impl)) {}
TorrentSettings& TorrentSettings::operator=(const TorrentSettings& other) {
    if (this != &other)
        *m_impl = *other.m_impl;
    return *this;
}
TorrentSettings::TorrentSettings(TorrentSettings&& other) noexcept
    : m_impl(std::make_unique<Impl>(std::move(*other.m_impl))) {}
TorrentSettings& TorrentSettings::operator=(TorrentSettings&& other) noexcept {
    if (this != &other)
        *m_impl = std::move(*other.m_impl);
    return *this;
}

TorrentSettings TorrentSettings::BatchPreset() {
    TorrentSettings settings;
    lt::settings_pack& pack = settings.m_impl->pack;
    pack = lt::high_performance_seed();
    // Several of these have no effect in this libtorrent any more; they are
    // set all the same, so that a saved file shows the batch's values.
    SetByName(pack, "file_checks_delay_per_block", 10);
    SetByName(pack, "half_open_limit", 10);
    SetByName(pack, "ban_web_seeds", false);
    SetByName(pack, "connections_limit", 200);
    SetByName(pack, "cache_size", 0);
    SetByName(pack, "low_prio_disk", true);
    SetByName(pack, "allow_multiple_connections_per_ip", false);
    // Every setting the file knows is part of the preset, at libtorrent's
    // default where the preset leaves it: applying the preset then undoes
    // what an earlier batch loaded or limited.
    for (const TorrentSettingKey& key : TorrentSettingKeys()) {
        const int index = SettingIndex(key);
        if (index < 0 || pack.has_val(index))
            continue;
        if (IsBoolSetting(index))
            pack.set_bool(index, pack.get_bool(index));
        else if (IsIntSetting(index))
            pack.set_int(index, pack.get_int(index));
    }
    return settings;
}

bool TorrentSettings::Knows(const TorrentSettingKey& key) {
    return SettingIndex(key) >= 0;
}

QVariant TorrentSettings::Value(const TorrentSettingKey& key) const {
    const int index = SettingIndex(key);
    if (index < 0)
        return {};
    const lt::settings_pack& pack = m_impl->pack;
    switch (key.type) {
    case TorrentSettingType::Bool:
        return IsBoolSetting(index) ? QVariant(pack.get_bool(index)) : QVariant();
    case TorrentSettingType::Float:
        return IsIntSetting(index) ? QVariant(static_cast<float>(pack.get_int(index) / 100.0))
                                   : QVariant();
    case TorrentSettingType::Int:
        return IsIntSetting(index) ? QVariant(pack.get_int(index)) : QVariant();
    }
    return {};
}

bool TorrentSettings::SetValue(const TorrentSettingKey& key, const QVariant& value) {
    const int index = SettingIndex(key);
    lt::settings_pack& pack = m_impl->pack;
    switch (key.type) {
    case TorrentSettingType::Bool:
        if (!IsBoolSetting(index))
            return false;
        pack.set_bool(index, value.toBool());
        return true;
    case TorrentSettingType::Float:
        if (!IsIntSetting(index))
            return false;
        pack.set_int(index, RatioPercent(value.toFloat()));
        return true;
    case TorrentSettingType::Int:
        if (!IsIntSetting(index))
            return false;
        pack.set_int(index, value.toInt());
        return true;
    }
    return false;
}

void TorrentSettings::SetRateLimits(int download, int upload) {
    m_impl->pack.set_int(lt::settings_pack::download_rate_limit, download);
    m_impl->pack.set_int(lt::settings_pack::upload_rate_limit, upload);
}
