/*
 * Tracks the mounted pak by its path; an empty path means none is mounted, keeping the engine's
 * mount and the held path in step.
 */
#include "worker/PakMount.h"

#include "engine/PakWrappers.h"

#include <QDebug>

#include <utility>

PakMount::~PakMount() {
    if (IsMounted() && !engine::ClosePack(m_path))
        qWarning() << "the pak" << m_path << "could not be unmounted";
}

bool PakMount::Mount(const QString& path) {
    if (IsMounted() && m_path == path)
        return true;
    if (!Unmount())
        return false;
    if (!engine::OpenPack(path))
        return false;
    m_path = path;
    return true;
}

bool PakMount::Unmount() {
    if (!IsMounted())
        return true;
    // The path is cleared before unmounting, so a failed unmount still forgets the pak.
    const QString path = std::exchange(m_path, QString());
    return engine::ClosePack(path);
}
