#pragma once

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

    // True when a program living in `programFolder` must restart elevated
    // to do its work there.
    virtual bool NeedsElevation(const QString& programFolder) const = 0;
    // Starts `program` again with `arguments` (passed on one by one, as
    // given) and administrator rights. True when the restart was handed to
    // the system; whether the user then agreed is not known here.
    virtual bool RestartElevated(const QString& program, const QStringList& arguments) = 0;
};

} // namespace platform
