/*
 * Builds an owned, null-ended copy of argv that keeps only the program name in the elevated copy;
 * the count leaves out the closing null.
 */
#include "platform/ToolkitCommandLine.h"

#include "platform/ElevatingUser.h"

namespace platform {

ToolkitCommandLine::ToolkitCommandLine(int argc, char** argv) {
    const int kept = argc > 0 && IsElevatedCopy() ? 1 : argc;
    values_.assign(argv, argv + (kept > 0 ? kept : 0));
    values_.push_back(nullptr);
    count_ = static_cast<int>(values_.size()) - 1;
}

} // namespace platform
