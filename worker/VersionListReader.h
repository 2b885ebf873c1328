#pragma once

#include "worker/ListRecords.h"

#include <QString>

namespace lists {

// Reads the version list: every "version" element into versions (the first of
// two equal numbers stays) and the first "startversion" element, always full,
// into startVersions. Returns the error text, empty on success; entries
// inserted before a failure stay in the maps.
QString ReadVersionList(const QString& absPath, VersionMap& versions, VersionMap& startVersions);

} // namespace lists
