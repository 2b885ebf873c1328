#pragma once

#include <cstddef>
#include <vector>

namespace engine {

// Which program binds the engine: the two carry different record lengths,
// and the launcher keeps a shared read buffer for its archive updates.
enum class ProgramForm { Installer, Launcher };

// The initialisation record handed to CreateSystemInterface: all zero but
// for its switch bytes.
class EngineInitRecord {
public:
    static constexpr std::size_t kInstallerSize = 2664;
    static constexpr std::size_t kLauncherSize = 4720;
    static constexpr std::size_t kSwitchOffsets[] = {2598, 2599, 2600, 2601, 2602, 2603, 2608};

    static std::vector<unsigned char> Build(ProgramForm form);
};

} // namespace engine
