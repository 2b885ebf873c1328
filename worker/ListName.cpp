/*
 * Rejects list-supplied names that could leave the folder they are joined to.
 */
#include "worker/ListName.h"

#include <QList>
#include <QStringView>

namespace lists {

bool IsSafeListName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/'))
        return false;
    if (name.contains(u'\\') || name.contains(u':'))
        return false;
    // Splitting on "/" also catches "a//b" and a trailing "/" as empty parts.
    for (const QStringView part : QStringView(name).split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

} // namespace lists
