#pragma once

#include "worker/ListRecords.h"

#include <QString>

namespace lists {

// Reads a version's update list: the plain files into files and the game paks
// into paks, each file with its source below sourceFolder and its target below
// targetFolder. Entries marked "ign" are left out. Returns the error text,
// empty on success.
QString ReadUpdateList(const QString& absPath, const QString& sourceFolder,
                       const QString& targetFolder, UpdateFileQueue& files, PakPatchMap& paks);

} // namespace lists
