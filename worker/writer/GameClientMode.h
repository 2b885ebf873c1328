#pragma once

class QDir;

// The version archives carry no permission bits: the game client comes out
// of them without its execute permission. The player's program, which starts
// the client, cannot change root's file: the folder writer makes the client
// executable (by everyone, as it reads for everyone) when the game is ready.
void MakeGameClientExecutable(const QDir& gameFolder);
