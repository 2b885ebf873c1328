#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// pkexec starts the elevated program with an almost empty environment, on
// purpose: root acts on nothing the player's session controls. The elevated
// copy gets back only what its windows need, as "NAME=value" texts for
// env(1): the display, its authority file and the Wayland display, when set,
// not empty and free of "%" and ".." (the screening pkexec applies to what it
// keeps). Without XAUTHORITY, X clients read ~/.Xauthority, which root's home
// does not hold: the player's file is named then. A relative Wayland display
// is made absolute with the player's runtime folder, which root is not given.
//
// The session bus is set to an address that leads nowhere, so that nothing
// in the elevated copy connects to, or starts, a bus for root. The language
// variables are left to pkexec, which keeps them after its own screening.
std::vector<std::string>
ElevatedEnvironment(const std::function<const char*(const char*)>& variable = [](const char* name) {
    return static_cast<const char*>(std::getenv(name));
});

// The session bus address the elevated copy is given.
inline constexpr char kNoSessionBus[] = "unix:path=/dev/null";

} // namespace platform
