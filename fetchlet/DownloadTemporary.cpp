/*
 * Names download temporaries and clears away those that killed downloads left. TemporaryTemplate
 * builds the mkstemp pattern, and IsTemporaryName recognises any name that pattern can produce.
 * RemoveStaleTemporaries lists the folder, collects the matching names, then removes each one that
 * is still a regular file owned by the effective user. From listing to removal, it works through
 * one folder descriptor.
 */
#include "fetchlet/DownloadTemporary.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fetchlet {

namespace {

// The characters mkstemp fills the template's "XXXXXX" with.
bool IsTemporaryCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

struct DirCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

} // namespace

std::string TemporaryTemplate(const std::string& path) {
    return path + std::string(kTemporaryMark) + "XXXXXX";
}

// Example: for "minilauncher.lst", the entry "minilauncher.lst.~tavro2-Ab3xZ9" matches. A tail
// longer or shorter than six characters fails the size check before any comparison. An empty
// fileName never matches.
bool IsTemporaryName(std::string_view entry, std::string_view fileName) {
    if (fileName.empty() || entry.size() != fileName.size() + kTemporarySuffixLength ||
        entry.substr(0, fileName.size()) != fileName ||
        entry.substr(fileName.size(), kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (const char c : entry.substr(fileName.size() + kTemporaryMark.size())) {
        if (!IsTemporaryCharacter(c))
            return false;
    }
    return true;
}

int RemoveStaleTemporaries(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // A path without a slash means the current folder. Otherwise the folder keeps its trailing
    // slash, so the log lines can join it directly to a name.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    platform::UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) {
        // A missing folder has nothing to remove and is not worth a log line.
        if (errno != ENOENT)
            std::fprintf(stderr, "cannot look for stale downloads in %s: %s\n", folder.c_str(),
                         std::strerror(errno));
        return 0;
    }
    // The listing owns a descriptor of its own; names are removed through ours.
    platform::UniqueFd listingFd(::fcntl(folderFd.get(), F_DUPFD_CLOEXEC, 0));
    const std::unique_ptr<DIR, DirCloser> listing(listingFd ? ::fdopendir(listingFd.get())
                                                            : nullptr);
    if (!listing) {
        std::fprintf(stderr, "cannot list %s: %s\n", folder.c_str(), std::strerror(errno));
        return 0;
    }
    listingFd.release(); // closed with the listing
    // Names are gathered first and removed after the listing is read. That way no removal changes
    // the directory while readdir is walking it.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (IsTemporaryName(entry->d_name, fileName))
            stale.emplace_back(entry->d_name);
    }
    int removed = 0;
    for (const std::string& name : stale) {
        struct stat info {};
        // fstatat does not follow links here. Symbolic links, folders and files of other users are
        // passed over without a log line.
        if (::fstatat(folderFd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (::unlinkat(folderFd.get(), name.c_str(), 0) != 0) {
            std::fprintf(stderr, "cannot remove the stale download %s%s: %s\n", folder.c_str(),
                         name.c_str(), std::strerror(errno));
            continue;
        }
        ++removed;
    }
    return removed;
}

} // namespace fetchlet
