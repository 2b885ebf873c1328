/*
 * Builds the ordered version steps for a patch run from the installed version and the ordered
 * version maps.
 */
#include "worker/VersionSteps.h"

namespace versionsteps {

Plan PlanSteps(quint64 installed, const lists::VersionMap& versions,
               const lists::VersionMap& startVersions) {
    Plan plan;
    // For example, installed 5 with listed versions 7 and 8 has nothing at or below 5, so the
    // folder is installed anew.
    plan.fullInstall = versions.empty() || versions.begin()->first > installed;
    quint64 base = installed;
    if (plan.fullInstall) {
        base = 0;
        if (!startVersions.empty()) {
            plan.steps.push_back({startVersions.begin()->first, true});
            base = startVersions.begin()->first;
        }
    }
    // upper_bound skips base itself. With versions 3, 5 and 7, an installed 5 gives only 7, and a
    // full install from start version 4 gives 4, then 5 and 7.
    for (auto it = versions.upper_bound(base); it != versions.end(); ++it)
        plan.steps.push_back({it->first, false});
    return plan;
}

} // namespace versionsteps
