/*
 * Normalises paths for pak lookups. Backslashes become slashes, relative paths are resolved
 * against the current folder, and "." and ".." are folded away as text, without following links.
 * Keys fold ASCII letters only. SafeEntryName refuses zip entry names that could leave the pak's
 * folder.
 */
#include "pakmodule/src/PakPath.h"

#include <climits>
#include <unistd.h>
#include <vector>

namespace pakmodule {

namespace {

std::vector<std::string_view> SplitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Empty parts from leading, doubled or trailing slashes are dropped, so "/a//b/" gives a and
    // b.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Slashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

} // namespace

std::string PakPath::Absolute(std::string_view path) {
    std::string full = Slashes(path);
    if (full.empty() || full.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return {};
        full = std::string(cwd) + "/" + full;
    }
    std::vector<std::string_view> kept;
    for (std::string_view part : SplitComponents(full)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // A ".." above the root stays at the root: "/../a" gives "/a".
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out;
    for (std::string_view part : kept) {
        out += '/';
        out += part;
    }
    return out.empty() ? std::string("/") : out;
}

std::string PakPath::Folder(const std::string& absolutePath) {
    const std::size_t slash = absolutePath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return absolutePath.substr(0, slash);
}

std::string PakPath::Key(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::optional<std::string> PakPath::RelativeTo(const std::string& folder,
                                               const std::string& absolutePath) {
    // The prefix counts the separator after the folder: folder "/games" with "/games/a.pak" gives
    // prefix 7 and "a.pak".
    const std::size_t prefix = folder == "/" ? 1 : folder.size() + 1;
    // A path equal to the folder, or to the folder plus a slash, has nothing below it.
    if (absolutePath.size() <= prefix)
        return std::nullopt;
    // The character after the folder must be a slash, so "/games2/a" does not lie below "/games".
    if (folder != "/" && absolutePath[folder.size()] != '/')
        return std::nullopt;
    if (Key(std::string_view(absolutePath).substr(0, folder.size())) != Key(folder))
        return std::nullopt;
    return absolutePath.substr(prefix);
}

namespace {

// True for a relative name with "/" separators only and no empty, "." or
// ".." component: the usual form, which needs no rewriting.
bool IsCleanRelativeName(std::string_view name) {
    // A ':' at position 1 marks a drive name such as "C:x".
    if (name.empty() || name.front() == '/' || name.back() == '/' ||
        (name.size() >= 2 && name[1] == ':'))
        return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] == '\\')
            return false;
        if (i == name.size() || name[i] == '/') {
            const std::string_view part = name.substr(start, i - start);
            if (part.empty() || part == "." || part == "..")
                return false;
            start = i + 1;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> PakPath::SafeEntryName(std::string_view name) {
    // Names already in the usual form are copied as they are, without the rewriting below.
    if (IsCleanRelativeName(name))
        return std::string(name);
    const std::string slashed = Slashes(name);
    if (slashed.empty() || slashed.front() == '/')
        return std::nullopt;
    if (slashed.size() >= 2 && slashed[1] == ':')
        return std::nullopt; // "C:..." names a drive
    std::string out;
    for (std::string_view part : SplitComponents(slashed)) {
        if (part == ".")
            continue;
        // ".." is refused outright rather than resolved.
        if (part == "..")
            return std::nullopt;
        if (!out.empty())
            out += '/';
        out += part;
    }
    // A name made only of "." parts, like "./.", ends up empty and is refused.
    if (out.empty())
        return std::nullopt;
    return out;
}

} // namespace pakmodule
