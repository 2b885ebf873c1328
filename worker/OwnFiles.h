#pragma once

#include <QString>

// Where a program of the player's keeps its own log and trace files: in its
// game folder ("./name") as the programs always did, or, once the program
// found that the player cannot write that folder (the folder writer writes
// it for them), in the player's own state folder
// ($XDG_STATE_HOME/tavro2, else ~/.local/state/tavro2): a log file that
// cannot be made stops nothing, but is better kept than skipped.
namespace own_files {

// From now on, this process keeps its files in the player's state folder.
// Made if missing (0700); when it cannot be, the files' opens fail and are
// logged where they are made.
void KeepInPlayersFolder();

// The path of this process's file `name`.
QString Path(const QString& name);

} // namespace own_files
