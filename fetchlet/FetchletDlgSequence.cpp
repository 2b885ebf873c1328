// The update sequence of FetchletDlg: run mutex, launcher file list, the
// listed files, the launcher's start.
#include "fetchlet/FetchletDlg.h"

#include "fetchlet/DownloadTemporary.h"
#include "fetchlet/FileCrc.h"
#include "fetchlet/LauncherFileList.h"
#include "fetchlet/StatusTexts.h"

#include "platform/ProcessStart.h"

#include <wx/msgdlg.h>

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

constexpr char kListName[] = "minilauncher.lst";
constexpr char kLauncherName[] = "ovlauncher.exe";
constexpr char kMutexName[] = "Tavro2";
constexpr int kPollIntervalMs = 25;

bool Exists(const std::string& path) {
    struct stat info {};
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
    const mode_t read = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    return ::chmod(path.c_str(), (info.st_mode & 07777) | (read >> 2)) == 0;
}

// The process's file creation mask, read without changing it.
mode_t CurrentUmask() {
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

wxString Text(const char* utf8) {
    return wxString::FromUTF8(utf8);
}

} // namespace

void FetchletDlg::OnIdle(wxIdleEvent& event) {
    // Nothing to update before the application has named the folder. While a
    // box is open its own loop keeps delivering idle events: the sequence
    // waits for the player's answer.
    if (boxOpen_ || errorShown_ || finished_ || baseFolder_.empty())
        return;
    if (downloadRunning_) {
        PollDownload();
        // The next step, or the end of the dialog, follows at once.
        if (!downloadRunning_ || errorShown_ || finished_)
            event.RequestMore();
        return;
    }
    switch (step_) {
    case 0:
        if (!CheckSingleInstance()) {
            event.RequestMore(); // the dialog is deleted in the next idle pass
            return;
        }
        break;
    case 3:
        QueueList();
        break;
    case 4:
        if (ParseUpdateList(baseFolder_ + "/" + kListName))
            StartNextDownload();
        break;
    case 6:
        StartLauncher();
        event.RequestMore(); // the dialog is deleted in the next idle pass
        return;
    default:
        break;
    }
    ++step_;
    // Steps that wait for nothing follow one another at once, and so does
    // the end of the dialog after an error.
    if (!downloadRunning_)
        event.RequestMore();
}

bool FetchletDlg::CheckSingleInstance() {
    runMutex_ = platform::NamedMutex::Create(kMutexName);
    if (!runMutex_.alreadyExisted()) {
        // No other copy runs: what a downloading copy left behind is stale.
        // Without a mutex that cannot be known, and nothing is removed.
        if (runMutex_.isValid())
            RemoveStaleDownloads();
        return true;
    }
    const int answer =
        ShowBox(Text("\"TAVRO2\" 프로그램이 이미 실행 중 입니다. 프로그램을 종료 하시겠습니까?"),
                Text("경고"), wxOK | wxCANCEL | wxICON_EXCLAMATION | wxCENTRE, nullptr);
    if (answer == wxOK) {
        finished_ = true;
        Close(false);
        return false;
    }
    return true; // goes on; the handle stays open until the launcher starts
}

std::string FetchletDlg::ListPath() const {
    return baseFolder_ + "/" + kListName;
}

void FetchletDlg::RemoveStaleDownloads() {
    const std::string listPath = ListPath();
    RemoveStaleTemporaries(listPath);
    // The files that a killed copy was fetching are those of the list it
    // left in place; without a list it was fetching none but the list.
    struct stat info {};
    if (::stat(listPath.c_str(), &info) != 0)
        return;
    std::deque<DownloadItem> listed;
    std::string error;
    if (!ReadLauncherFileList(listPath, baseUrl_, baseFolder_, listed, error)) {
        std::fprintf(stderr, "stale downloads of the listed files stay: %s\n", error.c_str());
        return;
    }
    for (const DownloadItem& item : listed)
        RemoveStaleTemporaries(item.localPath);
}

void FetchletDlg::QueueList() {
    queue_.push_back({baseUrl_ + kListName, ListPath(), 0});
    StartNextDownload();
}

bool FetchletDlg::ParseUpdateList(const std::string& listPath) {
    std::string error;
    if (!ReadLauncherFileList(listPath, baseUrl_, baseFolder_, queue_, error)) {
        ReportError("\"ParseUpdateList\" failed. [%s]", error.c_str());
        return false;
    }
    return true;
}

void FetchletDlg::StartNextDownload() {
    while (!queue_.empty()) {
        const DownloadItem& item = queue_.front();
        const std::size_t slash = item.localPath.find_last_of("/\\");
        const std::string folder =
            slash == std::string::npos ? std::string() : item.localPath.substr(0, slash);
        if (!folder.empty() && !Exists(folder) && ::mkdir(folder.c_str(), 0777) != 0) {
            ReportError("%s", "폴더를 생성할 수 없습니다.");
            return;
        }
        SetStatus(FileNamePart(item.localPath));
        SetFileProgress(0);

        if (item.crc != 0 && Exists(item.localPath)) {
            std::string error;
            const std::optional<std::uint32_t> crc = FileCrc32(item.localPath, error);
            if (!crc) {
                // Unreadable is not "changed": the file stays as it is.
                ReportError("\"CheckCRC\" failed. [%s]", error.c_str());
                return;
            }
            if (*crc == item.crc) {
                progress_ = 1;
                statusDirty_ = true;
                queue_.pop_front();
                continue;
            }
        }

        // Fetched beside its place under a name of its own, and put in place
        // only once it is complete and checked.
        std::string temporary = TemporaryTemplate(item.localPath);
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0 && errno == ENAMETOOLONG) {
            // The list names a file that this folder cannot hold.
            const std::string error =
                "file name \"" + FileNamePart(item.localPath) + "\" is too long.";
            ReportError("\"ParseUpdateList\" failed. [%s]", error.c_str());
            return;
        }
        if (fd < 0) {
            ReportError("%s", "파일을 삭제할 수 없습니다. 파일이 열려있거나 권한이 없습니다.");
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
        if (current_.localPath == ListPath())
            maxBytes = kMaxLauncherFileListBytes;
        downloader_->Start(current_.url, temporaryPath_, maxBytes);
        downloadRunning_ = true;
        pollTimer_.Start(kPollIntervalMs);
        return;
    }
    // Every file is up to date: the finished download is not looked at again.
    downloadRunning_ = false;
    pollTimer_.Stop();
}

void FetchletDlg::PollDownload() {
    switch (downloader_->GetState()) {
    case mini::HTTPDownloader::State::Running: {
        const std::int32_t total = downloader_->GetTotalSize();
        const float ratio = total == 0 ? 0.0f
                                       : static_cast<float>(downloader_->GetDownloadedSize()) /
                                             static_cast<float>(total);
        statusDirty_ = true;
        if (ratio < 1)
            SetFileProgress(ratio);
        else
            progress_ = ratio;
        statusText_ = DownloadStatusLine(FileNamePart(current_.localPath),
                                         downloader_->GetRemainSeconds(), downloader_->GetBps());
        return;
    }
    case mini::HTTPDownloader::State::Done:
        progress_ = 1;
        SetStatus(FileNamePart(current_.localPath));
        if (FinishDownload())
            StartNextDownload();
        return;
    case mini::HTTPDownloader::State::Failed: {
        if (downloader_->TooLarge() && current_.localPath == ListPath()) {
            RemoveTemporaryFile();
            ReportError("\"ParseUpdateList\" failed. [%s]", ListTooLargeError(ListPath()).c_str());
            return;
        }
        finished_ = true;
        pollTimer_.Stop();
        RemoveTemporaryFile();
        const wxString text =
            Text("다운로드를 실패 했습니다. 인터넷에 접속할 수 없거나 서버에 접속할 수 "
                 "없습니다. 잠시 후 다시 시도해 주십시오.") +
            wxString(downloader_->GetErrorText().c_str(), wxConvISO8859_1);
        ShowBox(text, Text("오류"), wxOK, this);
        Destroy();
        return;
    }
    case mini::HTTPDownloader::State::Cancelled:
    case mini::HTTPDownloader::State::Idle:
        return;
    }
}

bool FetchletDlg::FinishDownload() {
    if (current_.crc != 0) {
        std::string error;
        const std::optional<std::uint32_t> crc = FileCrc32(temporaryPath_, error);
        if (!crc || *crc != current_.crc) {
            if (crc) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "\"%s\" arrived with CRC %08X, the list says %08X.",
                              FileNamePart(current_.localPath).c_str(), *crc, current_.crc);
                error = text;
            }
            RemoveTemporaryFile();
            ReportError("\"CheckCRC\" failed. [%s]", error.c_str());
            return false;
        }
    }
    if (IsProgram(current_.localPath) && !MakeExecutable(temporaryPath_)) {
        const int error = errno;
        RemoveTemporaryFile();
        ReportError("\"%s\": %s", FileNamePart(current_.localPath).c_str(), std::strerror(error));
        return false;
    }
    if (::rename(temporaryPath_.c_str(), current_.localPath.c_str()) != 0) {
        RemoveTemporaryFile();
        ReportError("%s", "파일을 삭제할 수 없습니다. 파일이 열려있거나 권한이 없습니다.");
        return false;
    }
    temporaryPath_.clear();
    return true;
}

void FetchletDlg::StartLauncher() {
    runMutex_.close();
    std::vector<std::string> arguments{launchToken_};
    arguments.insert(arguments.end(), forwardedArguments_.begin(), forwardedArguments_.end());
    const std::string launcher = baseFolder_ + "/" + kLauncherName;
    if (!platform::StartDetachedProgram(launcher, arguments, baseFolder_)) {
        // Missing, not executable or refused by the system (the platform
        // layer logged which): the player is told instead of left waiting.
        finished_ = true;
        ReportError("%s%s", "실행에 필요한 파일이 없습니다!", launcher.c_str());
        return;
    }
    Close(false);
    finished_ = true;
}

void FetchletDlg::ReportError(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    errorShown_ = true;
    pollTimer_.Stop();
    ShowBox(Text("응용프로그램 오류가 발생하였습니다. code:") + wxString::FromUTF8(text),
            Text("오류"), wxOK | wxCANCEL | wxICON_HAND | wxCENTRE, nullptr);
    Destroy();
}

int FetchletDlg::ShowBox(const wxString& text, const wxString& caption, long style,
                         wxWindow* parent) {
    boxOpen_ = true;
    const int answer = boxes_->Show(text, caption, style, parent);
    boxOpen_ = false;
    return answer;
}

void FetchletDlg::SetFileProgress(float value) {
    progress_ = value < 0.99f ? value : 0.99f;
}

void FetchletDlg::SetStatus(const std::string& text) {
    statusText_ = text;
    statusDirty_ = true;
}

void FetchletDlg::RemoveTemporaryFile() {
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

} // namespace fetchlet
