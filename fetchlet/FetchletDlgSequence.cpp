// The update sequence of FetchletDlg: run mutex, the launcher's files, the
// launcher's start.
#include "fetchlet/FetchletDlg.h"

#include "fetchlet/LauncherFilesUpdate.h"
#include "fetchlet/WriterFilesUpdate.h"

#include "platform/ProcessStart.h"
#include "worker/InheritedWriter.h"
#include "worker/WriterConnection.h"

#include <wx/msgdlg.h>

#include <cstdarg>
#include <cstdio>

namespace fetchlet {

namespace {

constexpr char kLauncherName[] = "ovlauncher.exe";
constexpr char kMutexName[] = "Tavro2";
constexpr int kPollIntervalMs = 25;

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
    if (update_ && update_->Running()) {
        update_->Poll();
        // The next step, or the end of the dialog, follows at once.
        if (!update_->Running() || errorShown_ || finished_)
            event.RequestMore();
        return;
    }
    switch (step_) {
    case 0:
        if (writer_)
            update_ = std::make_unique<WriterFilesUpdate>(writer_,
                                                          static_cast<FilesUpdateObserver&>(*this));
        else
            update_ = std::make_unique<LauncherFilesUpdate>(
                baseFolder_, baseUrl_, static_cast<FilesUpdateObserver&>(*this));
        if (!CheckSingleInstance()) {
            event.RequestMore(); // the dialog is deleted in the next idle pass
            return;
        }
        break;
    case 3:
        StartUpdate();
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
    if (!update_ || !update_->Running())
        event.RequestMore();
}

bool FetchletDlg::CheckSingleInstance() {
    runMutex_ = platform::NamedMutex::Create(kMutexName);
    if (!runMutex_.alreadyExisted()) {
        // No other copy runs: what a downloading copy left behind is stale.
        // Without a mutex that cannot be known, and nothing is removed.
        if (runMutex_.isValid())
            update_->RemoveStaleDownloads();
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

void FetchletDlg::StartUpdate() {
    update_->Start();
    if (update_->Running())
        pollTimer_.Start(kPollIntervalMs);
}

void FetchletDlg::FilesStatus(const std::string& text) {
    statusText_ = text;
    statusDirty_ = true;
}

void FetchletDlg::FilesProgress(float progress) {
    progress_ = progress;
    statusDirty_ = true;
}

void FetchletDlg::FilesError(FilesErrorKind kind, const std::string& text) {
    if (kind == FilesErrorKind::Application) {
        ReportError("%s", text.c_str());
        return;
    }
    finished_ = true;
    pollTimer_.Stop();
    ShowBox(Text("다운로드를 실패 했습니다. 인터넷에 접속할 수 없거나 서버에 접속할 수 "
                 "없습니다. 잠시 후 다시 시도해 주십시오.") +
                wxString::FromUTF8(text),
            Text("오류"), wxOK, this);
    Destroy();
}

void FetchletDlg::FilesDone() {
    // Every file is up to date: the finished download is not looked at again.
    pollTimer_.Stop();
}

void FetchletDlg::StartLauncher() {
    runMutex_.close();
    std::vector<std::string> arguments{launchToken_};
    arguments.insert(arguments.end(), forwardedArguments_.begin(), forwardedArguments_.end());
    const std::string launcher = baseFolder_ + "/" + kLauncherName;
    // The folder writer goes on with the launcher, which asks no password
    // again: its channels are passed on, named in its environment.
    const bool started =
        writer_ ? platform::StartDetachedProgramPassing(launcher, arguments, baseFolder_,
                                                        {writer_->ReadFd(), writer_->WriteFd()},
                                                        {writer::WriterFdsVariable(*writer_)})
                : platform::StartDetachedProgram(launcher, arguments, baseFolder_);
    if (!started) {
        // Missing, not executable or refused by the system (the platform
        // layer logged which): the player is told instead of left waiting.
        finished_ = true;
        ReportError("%s%s", "실행에 필요한 파일이 없습니다!", launcher.c_str());
        return;
    }
    if (writer_)
        writer_->PassedOn();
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

} // namespace fetchlet
