#pragma once

#include "worker/ListRecords.h"

#include <QtGlobal>

#include <vector>

// Which version steps a patch run applies, from the installed version and
// the publisher's version list.
namespace versionsteps {

// One version to apply; the start flag marks the start version of a full
// installation.
struct VersionStep {
    quint64 version = 0;
    bool start = false;
};

struct Plan {
    // No listed version is at or below the installed one: the game folder is
    // installed anew.
    bool fullInstall = false;
    std::vector<VersionStep> steps; // in application order
};

// A full installation starts with the smallest start version, when there
// is one, and applies every listed version above it (above nothing without
// one); an update applies every listed version above the installed one.
Plan PlanSteps(quint64 installed, const lists::VersionMap& versions,
               const lists::VersionMap& startVersions);

} // namespace versionsteps
