/*
 * Brings the launcher's files up to date inside this process. Start queues the list itself; Poll
 * watches the downloader, and once the list is in place it parses it into the queue.
 * StartNextDownload then skips each file whose existing CRC matches and fetches the others into a
 * private temporary beside their place. FinishDownload checks that temporary's CRC, marks ".exe"
 * files executable and renames it over the target. The observer hears only changed status and
 * progress, and the update ends with FilesDone or FilesError; running_, downloading_ and listRead_
 * are the state that Poll reads to decide the next step.
 */
#include "fetchlet/LauncherFilesUpdate.h"

#include "fetchlet/DownloadTemporary.h"
#include "fetchlet/FileCrc.h"
#include "fetchlet/LauncherFileList.h"
#include "fetchlet/StatusTexts.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fetchlet {

namespace {

// Fetched from baseUrl followed by this name and kept at baseFolder followed by "/" and this name.
constexpr char kListName[] = "minilauncher.lst";

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsProgram(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

// Adds execute permission wherever the file may be read.
bool MakeExecutable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // Shifting the read bits right by two turns each into its execute bit: 0644 becomes 0755, and
    // setuid and sticky bits are kept.
    const mode_t read = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    return ::chmod(path.c_str(), (info.st_mode & 07777) | (read >> 2)) == 0;
}

// The process's file creation mask, read without changing it.
mode_t CurrentUmask() {
    // A missing file or a missing "Umask:" line leaves the usual 022.
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned int mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(mask);
}

// The downloader's error text is Latin-1.
std::string Latin1ToUtf8(const std::string& text) {
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // Example: byte 0xE9 becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

} // namespace

// listPath_ is built from baseFolder_ after its move, which relies on baseFolder_ being declared
// before listPath_.
LauncherFilesUpdate::LauncherFilesUpdate(std::string baseFolder, std::string baseUrl,
                                         FilesUpdateObserver& observer)
    : baseFolder_(std::move(baseFolder)), baseUrl_(std::move(baseUrl)),
      listPath_(baseFolder_ + "/" + kListName), observer_(observer),
      downloader_(std::make_unique<mini::HTTPDownloader>()) {}

LauncherFilesUpdate::~LauncherFilesUpdate() {
    downloader_.reset(); // stops a running download and waits for its thread
    // Only after the download thread has stopped, so no write lands in a removed temporary.
    RemoveTemporaryFile();
}

void LauncherFilesUpdate::RemoveStaleDownloads() {
    // The list's own temporaries go first; the list may have been the download in progress.
    RemoveStaleTemporaries(listPath_);
    // The files that a killed copy was fetching are those of the list it
    // left in place; without a list it was fetching none but the list.
    struct stat info {};
    if (::stat(listPath_.c_str(), &info) != 0)
        return;
    std::deque<DownloadItem> listed;
    std::string error;
    // A list that cannot be read only leaves its files' temporaries in place; the update itself
    // goes on.
    if (!ReadLauncherFileList(listPath_, baseUrl_, baseFolder_, listed, error)) {
        std::fprintf(stderr, "stale downloads of the listed files stay: %s\n", error.c_str());
        return;
    }
    for (const DownloadItem& item : listed)
        RemoveStaleTemporaries(item.localPath);
}

void LauncherFilesUpdate::Start() {
    running_ = true;
    // CRC 0 means the list is never compared with an existing copy: it is downloaded on every
    // start.
    queue_.push_back({baseUrl_ + kListName, listPath_, 0});
    StartNextDownload();
}

void LauncherFilesUpdate::Poll() {
    if (!running_)
        return;
    // Running but not downloading means that the list download finished with an empty queue; the
    // next Poll parses the list and starts its files.
    if (!downloading_) {
        // The list is in place: its files follow.
        if (!listRead_) {
            listRead_ = true;
            if (ParseList())
                StartNextDownload();
        }
        return;
    }
    switch (downloader_->GetState()) {
    case mini::HTTPDownloader::State::Running: {
        const std::int32_t total = downloader_->GetTotalSize();
        // Progress is per file and restarts at 0 for each file. An unknown total (0) shows 0; 3 MB
        // of 4 MB shows 0.75, and a ratio of 1 or more is passed on as it is.
        const float ratio = total == 0 ? 0.0f
                                       : static_cast<float>(downloader_->GetDownloadedSize()) /
                                             static_cast<float>(total);
        if (ratio < 1)
            SetFileProgress(ratio);
        else
            SetProgress(ratio);
        SetStatus(DownloadStatusLine(FileNamePart(current_.localPath),
                                     downloader_->GetRemainSeconds(), downloader_->GetBps()));
        return;
    }
    case mini::HTTPDownloader::State::Done:
        SetProgress(1);
        SetStatus(FileNamePart(current_.localPath));
        // A failed check or rename has already reported through Fail, so nothing more starts.
        if (FinishDownload())
            StartNextDownload();
        return;
    case mini::HTTPDownloader::State::Failed: {
        // A list that grew past the limit is reported as an application error with the list's size
        // text; every other failure is a download error.
        if (downloader_->TooLarge() && current_.localPath == listPath_) {
            RemoveTemporaryFile();
            Fail("\"ParseUpdateList\" failed. [%s]", ListTooLargeError(listPath_).c_str());
            return;
        }
        RemoveTemporaryFile();
        running_ = false;
        downloading_ = false;
        observer_.FilesError(FilesErrorKind::Download, Latin1ToUtf8(downloader_->GetErrorText()));
        return;
    }
    // Nothing to do in these states; the next Poll looks again.
    case mini::HTTPDownloader::State::Cancelled:
    case mini::HTTPDownloader::State::Idle:
        return;
    }
}

bool LauncherFilesUpdate::ParseList() {
    std::string error;
    // The queue is empty here, so the listed files are all that follow.
    if (!ReadLauncherFileList(listPath_, baseUrl_, baseFolder_, queue_, error)) {
        Fail("\"ParseUpdateList\" failed. [%s]", error.c_str());
        return false;
    }
    return true;
}

void LauncherFilesUpdate::StartNextDownload() {
    while (!queue_.empty()) {
        const DownloadItem& item = queue_.front();
        // mkdir creates only the last folder level of the target, so its parent folder must
        // already exist.
        const std::size_t slash = item.localPath.find_last_of("/\\");
        const std::string folder =
            slash == std::string::npos ? std::string() : item.localPath.substr(0, slash);
        if (!folder.empty() && !Exists(folder) && ::mkdir(folder.c_str(), 0777) != 0) {
            Fail("%s", "폴더를 생성할 수 없습니다.");
            return;
        }
        SetStatus(FileNamePart(item.localPath));
        SetFileProgress(0);

        // A CRC of 0 skips the comparison; a matching existing file is counted as done (progress
        // 1) and left untouched.
        if (item.crc != 0 && Exists(item.localPath)) {
            std::string error;
            const std::optional<std::uint32_t> crc = FileCrc32(item.localPath, error);
            if (!crc) {
                // Unreadable is not "changed": the file stays as it is.
                Fail("\"CheckCRC\" failed. [%s]", error.c_str());
                return;
            }
            if (*crc == item.crc) {
                SetProgress(1);
                queue_.pop_front();
                continue;
            }
        }

        // Fetched beside its place under a name of its own, and put in place
        // only once it is complete and checked.
        std::string temporary = TemporaryTemplate(item.localPath);
        // mkstemp rewrites the template in place, so `temporary` then holds the real file name.
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0 && errno == ENAMETOOLONG) {
            // The list names a file that this folder cannot hold.
            const std::string error =
                "file name \"" + FileNamePart(item.localPath) + "\" is too long.";
            Fail("\"ParseUpdateList\" failed. [%s]", error.c_str());
            return;
        }
        if (fd < 0) {
            Fail("%s", "파일을 삭제할 수 없습니다. 파일이 열려있거나 권한이 없습니다.");
            return;
        }
        // A temporary file is private; the file it becomes is not.
        ::fchmod(fd, 0666 & ~CurrentUmask());
        ::close(fd);
        temporaryPath_ = temporary;
        current_ = item;
        queue_.pop_front();
        // The list is downloaded no further than its readers read it.
        std::optional<std::uint32_t> maxBytes;
        // The limit reaches the downloader only for the list; other files are fetched in full.
        if (current_.localPath == listPath_)
            maxBytes = kMaxLauncherFileListBytes;
        downloader_->Start(current_.url, temporaryPath_, maxBytes);
        downloading_ = true;
        return;
    }
    // With the queue empty, Finish waits until the list has been read; before that, Poll parses
    // the list next.
    downloading_ = false;
    // Every listed file is up to date once the list itself was read.
    if (listRead_)
        Finish();
}

bool LauncherFilesUpdate::FinishDownload() {
    // The temporary is checked, never the target, so a bad download does not replace a good file.
    if (current_.crc != 0) {
        std::string error;
        const std::optional<std::uint32_t> crc = FileCrc32(temporaryPath_, error);
        if (!crc || *crc != current_.crc) {
            // A read error keeps FileCrc32's text; a mismatch gives both values, e.g. "\"a.dat\"
            // arrived with CRC 1A2B3C4D, the list says 0BADF00D.".
            if (crc) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "\"%s\" arrived with CRC %08X, the list says %08X.",
                              FileNamePart(current_.localPath).c_str(), *crc, current_.crc);
                error = text;
            }
            RemoveTemporaryFile();
            Fail("\"CheckCRC\" failed. [%s]", error.c_str());
            return false;
        }
    }
    if (IsProgram(current_.localPath) && !MakeExecutable(temporaryPath_)) {
        const int error = errno;
        RemoveTemporaryFile();
        Fail("\"%s\": %s", FileNamePart(current_.localPath).c_str(), std::strerror(error));
        return false;
    }
    // The temporary lies in the target's folder, so rename replaces the target in one step on the
    // same file system.
    if (::rename(temporaryPath_.c_str(), current_.localPath.c_str()) != 0) {
        RemoveTemporaryFile();
        Fail("%s", "파일을 삭제할 수 없습니다. 파일이 열려있거나 권한이 없습니다.");
        return false;
    }
    // Cleared so that RemoveTemporaryFile does not unlink the file that is now in place.
    temporaryPath_.clear();
    return true;
}

void LauncherFilesUpdate::Fail(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to fit the 1024-byte buffer.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    running_ = false;
    downloading_ = false;
    // Cleared so that no later call starts another file after the failure.
    queue_.clear();
    observer_.FilesError(FilesErrorKind::Application, text);
}

void LauncherFilesUpdate::Finish() {
    running_ = false;
    observer_.FilesDone();
}

void LauncherFilesUpdate::SetStatus(const std::string& text) {
    // Equal values are not sent again, so repeated polls do not redraw an unchanged status.
    if (text == status_)
        return;
    status_ = text;
    observer_.FilesStatus(text);
}

void LauncherFilesUpdate::SetProgress(float value) {
    if (value == progress_)
        return;
    progress_ = value;
    observer_.FilesProgress(value);
}

void LauncherFilesUpdate::SetFileProgress(float value) {
    // Capped at 0.99, so a file shows full only after it is done or found unchanged.
    SetProgress(value < 0.99f ? value : 0.99f);
}

void LauncherFilesUpdate::RemoveTemporaryFile() {
    // An empty path means nothing is pending, so calling this twice is harmless.
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

} // namespace fetchlet
