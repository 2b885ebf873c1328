#pragma once

#include <string>

namespace platform {

// Why someone other than root could change what `path` leads to, for the
// player: empty when only root can. Root may act on such a path (run the
// program file, write in the folder) only when nobody else can replace the
// file or folder itself, nor any folder on the way to it, in the meantime.
//
// The path is resolved first (links, "." and ".."); then each of its parts is
// opened from "/" without following links and checked by its descriptor:
// - the file or folder itself belongs to root, and neither its group nor
//   others may write it;
// - each folder above it belongs to root, and its group or others may write
//   it only under the sticky bit (as "/tmp"), which keeps root's own entries
//   root's: the next part down, itself root's, cannot be moved or replaced.
std::string WhyNotRootOnly(const std::string& path);

// The same check of an absolute path that is resolved already: a link met on
// the way (a part replaced since the path was resolved) is refused.
std::string WhyResolvedPathNotRootOnly(const std::string& resolvedPath);

} // namespace platform
