/*
 * Makes a uniquely named folder under TMPDIR, or /tmp when TMPDIR is unset or empty, and on
 * destruction removes it with its contents, printing rather than throwing any failure.
 */
#include "tests/transfer/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace testing_support {

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavro-transfer-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) {
        std::fprintf(stderr, "removing %s failed: %s\n", path_.c_str(), error.message().c_str());
    }
}

} // namespace testing_support
