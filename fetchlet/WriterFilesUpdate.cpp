/*
 * Runs the launcher files update through the folder writer. Start sends one UpdateLauncherFiles
 * command that says whether stale downloads are to be removed, and Poll drains the writer's
 * replies without blocking, passing status and progress on to the observer. A FilesError or
 * FilesDone frame ends the run. A closed connection, a malformed frame or an unexpected type ends
 * it through Fail with an application error. running_ gates Poll, so nothing is read once the end
 * has been told.
 */
#include "fetchlet/WriterFilesUpdate.h"

#include "worker/WriterCommand.h"
#include "worker/WriterConnection.h"
#include "worker/WriterFields.h"

#include <poll.h>

namespace fetchlet {

using writer::Message;

WriterFilesUpdate::WriterFilesUpdate(std::shared_ptr<writer::WriterConnection> writer,
                                     FilesUpdateObserver& observer)
    : writer_(std::move(writer)), observer_(observer) {}

void WriterFilesUpdate::Start() {
    running_ = true;
    writer::WriterCommand command;
    command.type = Message::UpdateLauncherFiles;
    // RemoveStaleDownloads must be called before Start, because only the flag's value at this
    // moment travels in the command.
    command.on = removeStale_;
    // A failed send ends the update at once, so the observer can hear of the end from inside
    // Start.
    if (!writer_->Send(command.Frame()))
        Fail("the folder writer has gone");
}

void WriterFilesUpdate::Poll() {
    while (running_) {
        pollfd input{writer_->ReadFd(), POLLIN, 0};
        // A zero timeout keeps Poll from blocking the calling thread; it returns as soon as no
        // frame is waiting, and also on a poll error.
        if (::poll(&input, 1, 0) <= 0)
            return;
        const writer::ReceivedFrame frame = writer_->Receive();
        if (!frame.ok()) {
            Fail("the folder writer has ended: " + frame.reason);
            return;
        }
        writer::WriterFields fields(frame.fields);
        // read stays false unless the fields parse exactly, with nothing left over; an unknown
        // type falls to default with read still false.
        bool read = false;
        switch (frame.type) {
        case Message::FilesStatus: {
            std::string text;
            if ((read = fields.String(text) && fields.AtEnd()))
                observer_.FilesStatus(text);
            break;
        }
        case Message::FilesProgress: {
            float progress = 0;
            if ((read = fields.F32(progress) && fields.AtEnd()))
                observer_.FilesProgress(progress);
            break;
        }
        case Message::FilesError: {
            std::uint8_t kind = 0;
            std::string text;
            // Only kinds 0 and 1 are accepted: 1 maps to Download and 0 to Application, while a
            // kind of 2 makes the frame malformed.
            if ((read = fields.U8(kind) && kind <= 1 && fields.String(text) && fields.AtEnd())) {
                // running_ is cleared before the observer is told, so Running() reads false inside
                // the callback and the loop stops after this frame.
                running_ = false;
                observer_.FilesError(
                    kind == 1 ? FilesErrorKind::Download : FilesErrorKind::Application, text);
            }
            break;
        }
        case Message::FilesDone:
            if ((read = fields.AtEnd())) {
                running_ = false;
                observer_.FilesDone();
            }
            break;
        default:
            break;
        }
        if (!read) {
            Fail("the folder writer sent a message of type " +
                 std::to_string(static_cast<int>(frame.type)) + " during the update");
            return;
        }
    }
}

void WriterFilesUpdate::Fail(const std::string& reason) {
    // Clearing running_ first also ends Poll's loop once Fail returns.
    running_ = false;
    observer_.FilesError(FilesErrorKind::Application, reason);
}

} // namespace fetchlet
