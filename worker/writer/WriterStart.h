#pragma once

#include <string>

// The folder writer's start, before it reads anything of the player's: it
// runs as root only, started by pkexec (PKEXEC_UID names the player); its
// folder is the one its own file is in (from /proc/self/exe: it takes no
// path from its arguments or environment), which root alone may be able to
// change, with every folder above it; and the repair of that folder went
// through.
struct WriterStart {
    std::string folder;  // the game folder
    std::string refusal; // why the writer must not work there; empty when it may
    long playerUid = -1; // PKEXEC_UID, for the log

    static WriterStart Prepare();
};

// Makes the game folder root's alone again (RepairFolderTree); empty when
// that went through, else why not. Nothing may be written there otherwise.
std::string RepairGameFolder(const std::string& folder);
