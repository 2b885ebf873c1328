#pragma once

#include "worker/SplitPak.h"

#include <QList>

// The parts of one game pak held open as archives while the pak is patched.
// Parts still open when the holder goes are saved and released then.
class OpenArchiveParts {
public:
    OpenArchiveParts() = default;
    ~OpenArchiveParts();
    OpenArchiveParts(const OpenArchiveParts&) = delete;
    OpenArchiveParts& operator=(const OpenArchiveParts&) = delete;

    // Opens every listed part (a missing one is created); false, with nothing
    // held, when one does not open.
    bool Open(const QList<splitpak::PartEntry>& listed);
    // Saves and releases every part; false when any could not be saved.
    [[nodiscard]] bool Close();

    QList<splitpak::ArchivePart>& Parts() { return m_parts; }

private:
    QList<splitpak::ArchivePart> m_parts;
};
