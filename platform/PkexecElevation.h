#pragma once

#include "platform/Elevation.h"

namespace platform {

// Elevation on Linux through pkexec: PkexecProgramElevation for Qt texts.
class PkexecElevation final : public Elevation {
public:
    FolderCheck CheckFolder(const QString& programFolder) const override;
    ElevatedRun RestartElevated(const QString& program, const QStringList& arguments) override;
};

} // namespace platform
