/*
 * Reads the launcher file list into download items. The file is read under a byte limit and parsed
 * as XML, and then every entry passes name checks: a raw-text check, normalization, a walk for
 * links that leave the base folder, and length limits that include the download's temporary.
 * Entries are gathered in a local queue and appended to the caller's only when every entry passed.
 * A failure leaves its text in `error`.
 */
#include "fetchlet/LauncherFileList.h"

#include "fetchlet/CrcText.h"
#include "fetchlet/DownloadTemporary.h"
#include "fetchlet/StatusTexts.h"

#include "platform/UniqueFd.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fetchlet {

namespace {

// Compared with what FileNamePart returns for the normalized name, so this name is skipped in any
// folder.
constexpr std::string_view kOwnProgram = "tavro2.exe";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The name without empty and "." parts, so that one file has one name.
std::string NormalName(std::string_view name) {
    // Example: "./a//b/./c" becomes "a/b/c"; "." or "" becomes "", which the caller refuses.
    std::string normal;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (!part.empty() && part != ".") {
            if (!normal.empty())
                normal += '/';
            normal += part;
        }
        if (slash == std::string_view::npos)
            break;
        name.remove_prefix(slash + 1);
    }
    return normal;
}

// False when an existing part of `base`/`relative` is a link that leads out
// of `base`.
bool StaysInside(const std::string& base, const std::string& relative) {
    char resolved[PATH_MAX];
    // The root is resolved once, so links are judged against the real base path.
    if (!::realpath(base.c_str(), resolved))
        return true; // nothing exists below a missing folder
    const std::string root = resolved;
    std::string path = base;
    std::string_view rest = relative;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        path += '/';
        path += rest.substr(0, slash);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return true; // the rest is made by us
        // Only links are resolved; later parts are still built on the link's own name, so lstat
        // follows the link for them.
        if (S_ISLNK(info.st_mode)) {
            if (!::realpath(path.c_str(), resolved))
                return false; // a link to nowhere: no place of ours
            const std::string target = resolved;
            // The target must lie strictly below the root. With root "/opt/game": "/opt/game/data"
            // passes, "/opt/gamex/a" fails the '/' test, and "/opt/game" itself fails the last
            // test.
            if (target.compare(0, root.size(), root) != 0 ||
                (target.size() > root.size() && target[root.size()] != '/') ||
                target.size() == root.size())
                return false;
        }
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

// True when `base`/`relative` and the temporary that its download goes to
// fit the file system's limits on a name and a path.
bool NameFits(const std::string& base, std::string_view relative) {
    // A limit the file system does not report (-1) falls back to NAME_MAX.
    const long limit = ::pathconf(base.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    // Strictly below PATH_MAX, so the whole temporary path plus its terminating null fits.
    if (base.size() + 1 + relative.size() + kTemporarySuffixLength >= PATH_MAX)
        return false;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::size_t length = relative.substr(0, slash).size();
        // Only the last part carries the temporary suffix; folder parts are measured bare.
        if (slash == std::string_view::npos)
            return length + kTemporarySuffixLength <= nameMax;
        if (length > nameMax)
            return false;
        relative.remove_prefix(slash + 1);
    }
    return true;
}

std::string TooLargeError(const std::string& path, std::size_t limit) {
    return "\"" + path + "\" is larger than " + std::to_string(limit) + " bytes.";
}

// The bytes of the file at `path`, read only when it holds at most `limit`
// of them; otherwise nothing, with the reason in `error`.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         std::string& error) {
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        error = "loading \"" + path + "\" failed.";
        return std::nullopt;
    }
    // One byte past the limit tells an oversized file apart without reading all of it: a file of
    // exactly `limit` bytes passes, and any larger one fills the extra byte.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            error = "loading \"" + path + "\" failed.";
            return std::nullopt;
        }
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    if (got > limit) {
        error = TooLargeError(path, limit);
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

std::string ListTooLargeError(const std::string& listPath) {
    return TooLargeError(listPath, kMaxLauncherFileListBytes);
}

bool IsSafeListedName(std::string_view name) {
    // These checks run on the raw listed text, before normalization, so any ".." is refused, even
    // inside "a..b".
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find("..") != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return false;
    // Refuses a leading drive letter such as "C:".
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    // A name must end in a file name of its own, and hold no byte that a
    // path cannot carry.
    if (name.back() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    return true;
}

std::string PercentEncode(std::string_view name) {
    // Example: "my file" becomes "my%20file"; a byte 0xC3 becomes "%C3".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

bool ReadLauncherFileList(const std::string& listPath, const std::string& baseUrl,
                          const std::string& baseFolder, std::deque<DownloadItem>& queue,
                          std::string& error) {
    // The size limit is enforced before any parsing, so tinyxml2 never sees more than the limit.
    const std::optional<std::string> text =
        ReadSmallFile(listPath, kMaxLauncherFileListBytes, error);
    if (!text)
        return false;
    tinyxml2::XMLDocument document;
    if (document.Parse(text->data(), text->size()) != tinyxml2::XML_SUCCESS) {
        error = "loading \"" + listPath + "\" failed.";
        return false;
    }
    // The root element must be named "update"; other elements are ignored.
    const tinyxml2::XMLElement* root = document.FirstChildElement("update");
    if (!root) {
        error = "loading \"update node\" failed.";
        return false;
    }
    std::set<std::string> seen;
    std::deque<DownloadItem> read;
    // Any bad entry sets `error` and breaks; the check after the loop turns that into failure.
    // `error` must be empty on entry, since a non-empty one also fails the call.
    for (const tinyxml2::XMLElement* file = root->FirstChildElement("file"); file;
         file = file->NextSiblingElement("file")) {
        const char* name = file->Attribute("name");
        if (!name) {
            error = "loading \"name attribute\" failed.";
            break;
        }
        const char* crcText = file->Attribute("crc");
        if (!crcText) {
            error = "loading \"crc attribute\" failed.";
            break;
        }
        // ParseCrcText decides which texts are accepted; a CRC of 0 later means that no CRC check
        // is made.
        const std::optional<std::uint32_t> crc = ParseCrcText(crcText);
        if (!crc) {
            error = "wxString::ToULong() failed.";
            break;
        }
        const std::string listed = NormalName(name);
        // The raw name is checked for forbidden text, and the normalized name for links in the
        // folder.
        if (!IsSafeListedName(name) || listed.empty() || !StaysInside(baseFolder, listed)) {
            error = std::string("refused file name \"") + name + "\".";
            break;
        }
        if (!NameFits(baseFolder, listed)) {
            error = std::string("file name \"") + name + "\" is too long.";
            break;
        }
        std::string base = FileNamePart(listed);
        // The own program is skipped before the duplicate check, so listing it twice is not an
        // error.
        if (base == kOwnProgram)
            continue;
        // Duplicates are found by normalized name: "a/b" and "./a//b" clash.
        if (!seen.insert(listed).second) {
            error = "file \"" + listed + "\" listed twice.";
            break;
        }
        // Program files are served under their name with "_" appended.
        if (EndsWith(listed, ".exe"))
            base += '_';
        // The URL takes the file-name part alone: "bin/run.exe" is fetched as baseUrl + "run.exe_"
        // and stored at baseFolder + "/bin/run.exe".
        read.push_back({baseUrl + PercentEncode(base), baseFolder + "/" + listed, *crc});
    }
    if (!error.empty())
        return false;
    // Only reached with every entry accepted, so the caller's queue gets all entries or none.
    queue.insert(queue.end(), read.begin(), read.end());
    return true;
}

} // namespace fetchlet
