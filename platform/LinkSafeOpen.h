#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// The open flag that keeps root from writing through a link in a target's
// place. Root runs only as the folder writer, in a game folder it has made
// its own: a link there is one someone else placed. A player's own links in
// a game folder of their own (a pak kept on another disk) are followed.
inline int NoFollowForRoot() {
    return ::geteuid() == 0 ? O_NOFOLLOW : 0;
}

} // namespace platform
