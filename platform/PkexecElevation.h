#pragma once

#include "platform/Elevation.h"

namespace platform {

// Elevation on Linux: a program that can write its own folder has the rights
// it needs; one that cannot restarts itself through pkexec (looked up on
// PATH), and cannot restart elevated where pkexec is missing.
class PkexecElevation final : public Elevation {
public:
    bool NeedsElevation(const QString& programFolder) const override;
    bool RestartElevated(const QString& program, const QStringList& arguments) override;
};

} // namespace platform
