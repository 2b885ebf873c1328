/*
 * Makes the game client executable by everyone. It finds Bin32/tavro2main.exe while ignoring case,
 * then examines it with lstat so that a link is seen as a link and left alone. It adds only the
 * missing execute bits, keeping every other mode bit, and only warns on failure.
 */
#include "worker/writer/GameClientMode.h"

#include "worker/FileUtil.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

void MakeGameClientExecutable(const QDir& gameFolder) {
    const QString client = util::ResolvePathIgnoringCase(gameFolder.absolutePath(),
                                                         QStringLiteral("Bin32/tavro2main.exe"));
    const QByteArray path = QFile::encodeName(client);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        qWarning("no game client to make executable at %s: %s", path.constData(),
                 std::strerror(errno));
        return;
    }
    // Only a plain file of the folder's own; never through a link.
    if (!S_ISREG(info.st_mode)) {
        qWarning("the game client %s is not a plain file: left as it is", path.constData());
        return;
    }
    // Keeps the permission and special bits and adds execute for owner, group and others: 0644
    // becomes 0755.
    const mode_t wanted = (info.st_mode & 07777) | 0111;
    // A file already at 0755 makes no chmod call at all.
    if (wanted != (info.st_mode & 07777) && ::fchmodat(AT_FDCWD, path.constData(), wanted, 0) != 0)
        qWarning("cannot make the game client %s executable: %s", path.constData(),
                 std::strerror(errno));
}
