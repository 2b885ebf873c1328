#pragma once

#include "worker/ListRecords.h"

#include <QString>

namespace lists {

// Reads the server list into out: every version server in list order and the
// first file server, each with its port applied. Returns the error text, empty
// on success; servers appended before a failure stay in out.
QString ReadServerList(const QString& absPath, ServerList& out);

} // namespace lists
