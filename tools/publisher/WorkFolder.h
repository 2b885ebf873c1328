#pragma once

#include <filesystem>
#include <string>

namespace publisher {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class WorkFolder {
public:
    // Throws std::runtime_error when the folder cannot be made.
    explicit WorkFolder(const std::string& prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace publisher
