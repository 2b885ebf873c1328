#pragma once

#include <string>

namespace fetchlet {

// How an update of the launcher's files failed, which decides its box.
enum class FilesErrorKind {
    // A step of the update failed: the text is the code of the
    // application-error box.
    Application,
    // A download failed: the text is the downloader's error (UTF-8), added
    // to the download-failed box.
    Download,
};

// What an update of the launcher's files tells the one who shows it.
class FilesUpdateObserver {
public:
    virtual ~FilesUpdateObserver() = default;
    // The status line: the name of the file at hand, or its download's line.
    virtual void FilesStatus(const std::string& text) = 0;
    // The gauge, 0..1.
    virtual void FilesProgress(float progress) = 0;
    // The update stopped; nothing more follows.
    virtual void FilesError(FilesErrorKind kind, const std::string& text) = 0;
    // Every listed file is up to date; nothing more follows.
    virtual void FilesDone() = 0;
};

} // namespace fetchlet
