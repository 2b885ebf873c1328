#pragma once

#include <QString>

// The launcher works in its own folder, which start-up makes the current
// one: the worker runs on "./", and the programs it starts lie there.
namespace work_folder {

// "./": the folder the worker runs on.
QString Text();
// The game client's name below the work folder: "Bin32/tavro2main.exe".
QString ClientName();
// Absolute paths of the game client and of the mini downloader "tavro2.exe"
// in the current folder. The client is found as the worker finds it, in
// whatever letter case the publisher's archives gave it.
QString ClientProgram();
QString MiniDownloaderProgram();
// Game files come out of the version archives without permission bits: the
// client gets its execute permission before it is started. False (logged)
// when that fails; a missing file is left alone.
bool MakeExecutable(const QString& program);

} // namespace work_folder
