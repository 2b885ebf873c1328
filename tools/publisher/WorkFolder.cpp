/*
 * Creates a uniquely named temporary folder on construction and removes it, with everything
 * inside, on destruction.
 */
#include "WorkFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace publisher {

WorkFolder::WorkFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp fills in the trailing XXXXXX in place, so pattern then holds the created folder's
    // path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a work folder: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;
}

WorkFolder::~WorkFolder() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing, so a failed removal is only
    // reported.
    std::filesystem::remove_all(path_, error);
    if (error) {
        std::fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), error.message().c_str());
    }
}

} // namespace publisher
