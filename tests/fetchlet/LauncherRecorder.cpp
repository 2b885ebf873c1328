// Stands in for "ovlauncher.exe" in the mini downloader's tests. Started, it
// writes to the file named by FETCHLET_LAUNCH_RECORD (through a temporary
// file, so that the record appears whole):
//   cwd <current folder>
//   mutex <new|existed|invalid>     the run mutex "Tavro2" as it found it
//   arg <argument>                  one line per argument, in order
// and, when a folder writer was passed on to it (TAVRO_WRITER_FDS), after
// taking it and asking it for an update of the launcher's files:
//   uid <real uid> <effective uid>
//   writer <FilesDone|FilesError <text>|refused <reason>|ended <reason>>
//   variable <gone|kept>            TAVRO_WRITER_FDS after the taking
#include "platform/NamedMutex.h"
#include "worker/InheritedWriter.h"
#include "worker/WriterCommand.h"
#include "worker/WriterFields.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* record = std::getenv("FETCHLET_LAUNCH_RECORD");
    if (!record)
        return 2;
    const platform::NamedMutex mutex = platform::NamedMutex::Create("Tavro2");
    char cwd[PATH_MAX];
    std::string text = std::string("cwd ") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    text += std::string("mutex ") +
            (!mutex.isValid()         ? "invalid"
             : mutex.alreadyExisted() ? "existed"
                                      : "new") +
            "\n";
    for (int i = 1; i < argc; ++i)
        text += std::string("arg ") + argv[i] + "\n";
    if (std::getenv(writer::kWriterFdsVariable)) {
        text += "uid " + std::to_string(::getuid()) + " " + std::to_string(::geteuid()) + "\n";
        std::string error;
        const std::unique_ptr<writer::WriterConnection> passed =
            writer::AdoptInheritedWriter(&error);
        if (!passed) {
            text += "writer refused " + error + "\n";
        } else {
            writer::WriterCommand update;
            update.type = writer::Message::UpdateLauncherFiles;
            passed->Send(update.Frame());
            for (;;) {
                const writer::ReceivedFrame frame = passed->Receive();
                if (!frame.ok()) {
                    text += "writer ended " + frame.reason + "\n";
                    break;
                }
                if (frame.type == writer::Message::FilesDone) {
                    text += "writer FilesDone\n";
                    break;
                }
                if (frame.type == writer::Message::FilesError) {
                    writer::WriterFields fields(frame.fields);
                    std::uint8_t kind = 0;
                    std::string said;
                    fields.U8(kind);
                    fields.String(said);
                    text += "writer FilesError " + said + "\n";
                    break;
                }
            }
        }
        text += std::string("variable ") +
                (std::getenv(writer::kWriterFdsVariable) ? "kept" : "gone") + "\n";
    }
    const std::string temporary = std::string(record) + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return 3;
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return std::rename(temporary.c_str(), record) == 0 ? 0 : 4;
}
