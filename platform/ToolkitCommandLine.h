#pragma once

#include <vector>

namespace platform {

// The command line a program hands its toolkit (QApplication, wxEntry and
// through it GTK). The toolkits act on options in it: plugin folders, GTK
// modules, style sheets. The elevated copy (IsElevatedCopy) takes none of
// those from the player, so its toolkit gets the program's name alone; its
// own arguments stay data of the program, read apart from this. Any other
// process hands its toolkit the command line as given.
//
// A QApplication keeps a reference to the count: this object outlives it.
class ToolkitCommandLine {
public:
    ToolkitCommandLine(int argc, char** argv);
    ToolkitCommandLine(const ToolkitCommandLine&) = delete;
    ToolkitCommandLine& operator=(const ToolkitCommandLine&) = delete;

    int& Count() { return count_; }
    char** Values() { return values_.data(); }

private:
    std::vector<char*> values_; // ends with a null pointer, as argv does
    int count_ = 0;
};

} // namespace platform
