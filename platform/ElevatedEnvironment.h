#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// pkexec starts the elevated program with an almost empty environment. This
// is what the program needs from the player's session to open its windows
// there (the display, its authority file, the session bus), to find the
// player's runtime folder with the run mutex, and to speak the player's
// language: "NAME=value" texts for env(1), for the variables that are set
// and not empty. Without XAUTHORITY, X clients read ~/.Xauthority, which
// root's home does not hold: the player's file is named then.
std::vector<std::string>
ElevatedEnvironment(const std::function<const char*(const char*)>& variable = [](const char* name) {
    return static_cast<const char*>(std::getenv(name));
});

// The names ElevatedEnvironment passes on; nothing else is.
const std::vector<std::string>& ElevatedEnvironmentNames();

} // namespace platform
