#pragma once

#include <QString>
#include <QtGlobal>

namespace lists {

// Reads the launcher file list and yields the CRC-32 of the mini downloader's
// program "tavro2.exe". A list larger than platform::kMaxLauncherFileListBytes
// is refused unread. Returns the error text, empty on success; tavroCrc is
// written only on success.
QString ReadLauncherFileList(const QString& absPath, quint32& tavroCrc);

} // namespace lists
