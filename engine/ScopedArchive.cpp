/*
 * Holds one archive from OpenArchive and closes it through CloseArchive when the holder is
 * destroyed or overwritten, logging a failed save. Moves null out the source, so each archive is
 * closed once.
 */
#include "engine/ScopedArchive.h"

#include "engine/PakWrappers.h"

#include <QDebug>

#include <utility>

namespace engine {

ScopedArchive::~ScopedArchive() {
    if (archive_ != nullptr && !Close())
        qWarning() << "the changes of an archive could not be saved";
}

ScopedArchive::ScopedArchive(ScopedArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)) {}

ScopedArchive& ScopedArchive::operator=(ScopedArchive&& other) noexcept {
    if (this != &other) {
        if (archive_ != nullptr && !Close())
            qWarning() << "the changes of an archive could not be saved";
        archive_ = std::exchange(other.archive_, nullptr);
    }
    return *this;
}

bool ScopedArchive::Close() {
    // Nulling archive_ first means a second Close, or the destructor, has nothing left to close.
    // That later call passes null and answers false.
    return CloseArchive(std::exchange(archive_, nullptr));
}

} // namespace engine
