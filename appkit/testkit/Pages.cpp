/*
 * Copies every file under the pages site folder into root, keeping subfolders, so ad/event.html
 * lands at root/ad/event.html; existing targets are replaced.
 */
#include "appkit/testkit/Pages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace appkit::test {

bool CopyPagesInto(const QString& root) {
    const QDir site(QStringLiteral(TAVRO_PAGES_SITE_DIR));
    QDirIterator it(site.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    bool copied = false;
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(root).absoluteFilePath(site.relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return false;
        copied = true;
    }
    // Also false when the site folder holds no files, so an empty copy is not taken for success.
    return copied;
}

} // namespace appkit::test
