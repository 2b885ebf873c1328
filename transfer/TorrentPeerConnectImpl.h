#pragma once

#include <libtorrent/settings_pack.hpp>

// How the session reaches its peers: it dials over TCP alone and takes peers
// that come in over TCP or uTP.
//
// libtorrent dials a peer over uTP first whenever outgoing uTP is on, and
// turns to TCP only once that attempt has timed out (about 3.5 s). A seed box
// without uTP is then reached seconds late, once for every torrent, since
// each torrent learns it anew; a batch fetches its torrents one after
// another, so the waits add up. Every peer that speaks uTP also takes TCP,
// and a peer that dials us over uTP is still accepted.
void AddPeerConnectSettings(lt::settings_pack& pack);
