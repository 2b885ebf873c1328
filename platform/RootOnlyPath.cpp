/*
 * Decides whether anyone but root could change what a path leads to. WhyNotRootOnly resolves the
 * path with realpath and passes it to WhyResolvedPathNotRootOnly, which splits it into parts and
 * walks them from "/" one descriptor at a time. Each part is opened relative to the folder above
 * it without following links, and Judge checks each descriptor's fstat result. The first reason
 * found is returned; an empty string means the walk reached the target with nothing to report.
 */
#include "platform/RootOnlyPath.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {

// Only group and other write bits count here; owner write is harmless because Judge first demands
// that root is the owner.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Why `info` (of `path`) lets someone other than root change it or, for a
// folder above the target, the entry below it; empty when it does not.
std::string Judge(const struct stat& info, const std::string& path, bool target) {
    // Ownership comes first: a part owned by any other user is refused whatever its mode bits,
    // since that owner can change them.
    if (info.st_uid != 0)
        return Quoted(path) + " belongs to user " + std::to_string(info.st_uid) + ", not to root";
    if ((info.st_mode & kWritableByOthers) == 0)
        return {};
    if (target)
        return Quoted(path) + " may be written by users other than root";
    // Only folders above the target reach this test; for them a group- or world-writable mode
    // passes when the sticky bit is set, as on "/tmp".
    if ((info.st_mode & S_ISVTX) == 0)
        return Quoted(path) + " may be written by users other than root, without the sticky bit";
    return {};
}

std::vector<std::string> Parts(const std::string& resolved) {
    std::vector<std::string> parts;
    // Starting at 1 skips the leading slash, and end > start drops the empty parts between doubled
    // slashes: "/a//b/" gives {"a", "b"}.
    std::size_t start = 1;
    while (start < resolved.size()) {
        const std::size_t slash = resolved.find('/', start);
        const std::size_t end = slash == std::string::npos ? resolved.size() : slash;
        if (end > start)
            parts.push_back(resolved.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

std::string WhyNotRootOnly(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return "cannot resolve " + Quoted(path) + ": " + std::strerror(errno);
    return WhyResolvedPathNotRootOnly(buffer);
}

std::string WhyResolvedPathNotRootOnly(const std::string& resolvedPath) {
    if (resolvedPath.empty() || resolvedPath.front() != '/')
        return Quoted(resolvedPath) + " is not an absolute path";
    const std::vector<std::string> parts = Parts(resolvedPath);
    for (const std::string& part : parts)
        if (part == "." || part == "..")
            return Quoted(resolvedPath) + " is not a resolved path";

    // O_PATH: a part is looked at, never read; searching the folder above it
    // is all the access that takes.
    UniqueFd entry(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked;
    // The loop runs parts.size() + 1 rounds: round 0 checks "/" itself and the last round checks
    // the target, so "/usr/bin" checks "/", "/usr" and "/usr/bin".
    for (std::size_t i = 0;; ++i) {
        const std::string shown = walked.empty() ? "/" : walked;
        struct stat info {};
        // A failed openat in the previous round leaves entry invalid, and its errno is reported
        // here under the path walked so far.
        if (!entry || ::fstat(entry.get(), &info) != 0)
            return "cannot check " + Quoted(shown) + ": " + std::strerror(errno);
        // Opened with O_PATH and O_NOFOLLOW, a link is opened as the link itself, so fstat shows
        // it here instead of what it points to.
        if (S_ISLNK(info.st_mode))
            return Quoted(shown) + " is a link";
        const bool target = i == parts.size();
        if (!target && !S_ISDIR(info.st_mode))
            return Quoted(shown) + " is not a folder";
        if (std::string why = Judge(info, shown, target); !why.empty())
            return why;
        if (target)
            return {};
        walked += "/" + parts[i];
        // Opening relative to the descriptor just judged ties the next part to that folder, so a
        // folder swapped under the same path name in between is not the one opened.
        entry = UniqueFd(::openat(entry.get(), parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
}

} // namespace platform
