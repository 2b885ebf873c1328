#include "fetchlet/LauncherFileList.h"

#include "fetchlet/CrcText.h"
#include "fetchlet/StatusTexts.h"

#include <tinyxml2.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace fetchlet {

namespace {

constexpr std::string_view kOwnProgram = "tavro2.exe";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The name without empty and "." parts, so that one file has one name.
std::string NormalName(std::string_view name) {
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
        if (S_ISLNK(info.st_mode)) {
            if (!::realpath(path.c_str(), resolved))
                return false; // a link to nowhere: no place of ours
            const std::string target = resolved;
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

} // namespace

bool IsSafeListedName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find("..") != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return false;
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    // A name must end in a file name of its own, and hold no byte that a
    // path cannot carry.
    if (name.back() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    return true;
}

std::string PercentEncode(std::string_view name) {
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
    tinyxml2::XMLDocument document;
    if (document.LoadFile(listPath.c_str()) != tinyxml2::XML_SUCCESS) {
        error = "loading \"" + listPath + "\" failed.";
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("update");
    if (!root) {
        error = "loading \"update node\" failed.";
        return false;
    }
    std::set<std::string> seen;
    std::deque<DownloadItem> read;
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
        const std::optional<std::uint32_t> crc = ParseCrcText(crcText);
        if (!crc) {
            error = "wxString::ToULong() failed.";
            break;
        }
        const std::string listed = NormalName(name);
        if (!IsSafeListedName(name) || listed.empty() || !StaysInside(baseFolder, listed)) {
            error = std::string("refused file name \"") + name + "\".";
            break;
        }
        std::string base = FileNamePart(listed);
        if (base == kOwnProgram)
            continue;
        if (!seen.insert(listed).second) {
            error = "file \"" + listed + "\" listed twice.";
            break;
        }
        // Program files are served under their name with "_" appended.
        if (EndsWith(listed, ".exe"))
            base += '_';
        read.push_back({baseUrl + PercentEncode(base), baseFolder + "/" + listed, *crc});
    }
    if (!error.empty())
        return false;
    queue.insert(queue.end(), read.begin(), read.end());
    return true;
}

} // namespace fetchlet
