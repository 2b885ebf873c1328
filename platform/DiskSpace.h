#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace platform {

// Size of a volume and the part of it that the calling user may still fill.
struct DiskSpace {
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;
};

// The volume that holds `folder`; empty (and logged) when the system cannot
// tell, for example because the folder does not exist. The current folder
// is left alone.
std::optional<DiskSpace> DiskFreeSpace(const QString& folder);

} // namespace platform
