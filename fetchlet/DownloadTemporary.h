#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fetchlet {

// A file is downloaded beside its place, under its own name followed by
// kTemporaryMark and six characters that mkstemp chooses, and takes its place
// only once it is complete. A program killed during a download leaves that
// file behind. The mark keeps the player's own copies ("ovlauncher.exe.backup",
// "minilauncher.lst.before") apart from what only this program makes.
inline constexpr std::string_view kTemporaryMark = ".~tavro2-";

// The characters a temporary name adds to the file's name.
inline constexpr std::size_t kTemporarySuffixLength = kTemporaryMark.size() + 6;

// The mkstemp template for a download of `path`.
std::string TemporaryTemplate(const std::string& path);

// True when `entry` is a name that mkstemp may give the temporary of the file
// named `fileName` (both without folders).
bool IsTemporaryName(std::string_view entry, std::string_view fileName);

// Removes the temporaries that killed downloads of `path` left in its folder:
// the regular files of this user with a temporary name of it. Links, folders
// and every other name stay. The number of files removed; what cannot be
// removed is logged.
int RemoveStaleTemporaries(const std::string& path);

} // namespace fetchlet
