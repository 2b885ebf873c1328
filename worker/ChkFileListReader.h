#pragma once

#include "worker/ListRecords.h"

#include <QString>

namespace lists {

// Reads the check-file list with the XML stream reader: every "file" outside a
// "pak" into files, every "pak" with its "file" children into paks. Entries
// marked "del" are left out. A document that is not well-formed or cut off
// fails as a whole. Returns the error text, empty on success.
QString ReadChkFileList(const QString& absPath, ChkFileQueue& files, ChkPakMap& paks);

} // namespace lists
