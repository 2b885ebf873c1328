#pragma once

#include <QString>

// The one pak that a step keeps mounted in the engine's pak file system at a
// time. Mounting another pak unmounts the current one first; whatever is
// still mounted when the holder goes is unmounted then.
class PakMount {
public:
    PakMount() = default;
    ~PakMount();
    PakMount(const PakMount&) = delete;
    PakMount& operator=(const PakMount&) = delete;

    // Mounts `path` (a full path). True at once when it is the mounted pak;
    // false when the current pak could not be unmounted or `path` could not
    // be mounted, and then no pak is held.
    bool Mount(const QString& path);
    // Unmounts the held pak; true when there was none. The pak is forgotten
    // either way.
    bool Unmount();

    bool IsMounted() const { return !m_path.isEmpty(); }
    const QString& Path() const { return m_path; }

private:
    QString m_path;
};
