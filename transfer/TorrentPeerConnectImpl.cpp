/*
 * Only outgoing uTP is off; incoming uTP stays on so peers dialing over it still connect.
 */
#include "transfer/TorrentPeerConnectImpl.h"

void AddPeerConnectSettings(lt::settings_pack& pack) {
    pack.set_bool(lt::settings_pack::enable_outgoing_tcp, true);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_tcp, true);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, true);
}
