#pragma once

#include "platform/ProgramElevation.h"

#include <QString>
#include <QStringList>

namespace platform {

// Administrator rights for the programs that install and update the game:
// whether the running program lacks the rights it needs, and its restart
// with those rights. The programs hold it through this interface so that
// tests can put a stand-in in its place.
class Elevation {
public:
    virtual ~Elevation() = default;

    // Whether a program living in `programFolder` can do its work there, or
    // must restart elevated, or cannot even so.
    virtual FolderCheck CheckFolder(const QString& programFolder) const = 0;
    // Starts `program` again with `arguments` (passed on one by one, as
    // given) and administrator rights, and waits until that copy ends.
    virtual ElevatedRun RestartElevated(const QString& program, const QStringList& arguments) = 0;
};

} // namespace platform
