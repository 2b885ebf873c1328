#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pakmodule {

// The naming rule shared by mounted paks and archives. A packed file is
// named by its path relative to the pak's folder; "\\" and "/" are alike and
// lookups ignore (ASCII) case, because the publisher's data comes from Windows.
class PakPath {
public:
    // A full path with "/" separators, "." and ".." resolved and no empty
    // components; relative paths are taken from the current folder. Empty
    // when the current folder cannot be read.
    static std::string Absolute(std::string_view path);

    // The folder part of a normalised full path ("/" for a file at the root).
    static std::string Folder(const std::string& absolutePath);

    // The lookup key of a name: ASCII letters folded to lower case.
    static std::string Key(std::string_view name);

    // The path of a normalised full path relative to a normalised folder,
    // comparing without case; empty when the path does not lie below it.
    static std::optional<std::string> RelativeTo(const std::string& folder,
                                                 const std::string& absolutePath);

    // The name of a zip entry with "/" separators and "." components
    // dropped; empty for names that must never be exposed or written:
    // absolute names, drive names, names with ".." and empty names.
    static std::optional<std::string> SafeEntryName(std::string_view name);
};

} // namespace pakmodule
