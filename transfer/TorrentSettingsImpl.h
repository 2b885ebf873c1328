/*
 * Holds the libtorrent settings pack that backs a TorrentSettings object.
 */
#pragma once

#include "transfer/TorrentSettings.h"

#include <libtorrent/settings_pack.hpp>

struct TorrentSettings::Impl {
    lt::settings_pack pack;
};
