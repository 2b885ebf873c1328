/*
 * Keeps one pak's parts open as archives: Open first saves and releases any parts still held,
 * warning but going on when saving fails, and the destructor saves whatever is left.
 */
#include "worker/OpenArchiveParts.h"

#include <QDebug>

OpenArchiveParts::~OpenArchiveParts() {
    if (!m_parts.isEmpty() && !splitpak::CloseParts(m_parts))
        qWarning() << "changes to an archive part could not be saved";
}

bool OpenArchiveParts::Open(const QList<splitpak::PartEntry>& listed) {
    if (!Close())
        qWarning() << "changes to an archive part could not be saved";
    return splitpak::OpenParts(listed, m_parts);
}

bool OpenArchiveParts::Close() {
    return splitpak::CloseParts(m_parts);
}
