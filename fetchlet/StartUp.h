#pragma once

#include "platform/ProgramElevation.h"
#include "worker/WriterConnection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fetchlet {

// What the start-up before the toolkit leaves to the dialog.
struct StartUp {
    // Set when the program cannot have the rights it needs in its folder
    // (the folder writer was refused or failed, it is root already and still
    // cannot write there, or root must not work there): the text of the box
    // that tells the player, after which the program ends with exit code 1.
    std::string refusal;
    std::string baseFolder; // the program's folder, now the current folder
    std::vector<std::string> forwardedArguments;
    // The folder writer that writes the folder for this program, when it
    // cannot itself.
    std::shared_ptr<writer::WriterConnection> writer;
};

// Starts the folder writer for a game folder (WriterConnection::Open): null,
// with `opening` saying why, unless it is ready.
using WriterOpener = std::function<std::shared_ptr<writer::WriterConnection>(
    const std::string& folder, writer::WriterOpening& opening)>;

// The folder writer of this build: the one the program that started us
// passed on (`inherited`, see AdoptInheritedWriter) when there is one, else
// "ovwriter launcher" started through pkexec.
WriterOpener MakeWriterOpener(std::unique_ptr<writer::WriterConnection> inherited);

// The program's start before any window exists: the folder of `programPath`
// becomes the current folder (left as it is when that fails), the arguments
// are kept for the launcher, and for a folder that only root may write
// (`elevation` tells) the folder writer is started (one password prompt).
// The program itself goes on as the player.
StartUp PrepareStartUp(const std::string& programPath, const std::vector<std::string>& arguments,
                       const platform::ProgramElevation& elevation, const WriterOpener& openWriter);

// The running program's own file (its absolute path), or `argv0` when the
// system does not tell.
std::string OwnProgramPath(const char* argv0);

} // namespace fetchlet
