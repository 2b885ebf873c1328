/*
 * Prepares the program before any window exists: it moves into the program's folder, asks the
 * elevation object whether that folder is writable, and opens the folder writer through a
 * WriterOpener when only root may write it. Failures do not stop the start here; they go to
 * standard error and become refusal text for the dialog's box. MakeWriterOpener prefers an
 * inherited writer connection over starting a new one, and OwnProgramPath gives the path that
 * PrepareStartUp splits into its folder.
 */
#include "fetchlet/StartUp.h"

#include "appkit/StartTexts.h"
#include "platform/RootStart.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace fetchlet {

namespace {

// `text` with "%1" replaced by `value`.
std::string Fill(const char* text, const std::string& value) {
    // Only the first "%1" is replaced; a text without one comes back unchanged.
    std::string filled = text;
    if (const std::size_t at = filled.find("%1"); at != std::string::npos)
        filled.replace(at, 2, value);
    return filled;
}

// The box text is the headline, a newline, the explanation, and then the reason through kReason,
// but only when a reason is known.
std::string RefusalText(const char* text, const std::string& informative,
                        const std::string& reason) {
    std::string refusal = std::string(text) + "\n" + informative;
    if (!reason.empty())
        refusal += " " + Fill(start_texts::kReason, reason);
    return refusal;
}

} // namespace

WriterOpener MakeWriterOpener(std::unique_ptr<writer::WriterConnection> inherited) {
    // A shared pointer lets the copyable std::function hold the one inherited connection; every
    // call hands out that same connection.
    std::shared_ptr<writer::WriterConnection> passedOn = std::move(inherited);
    return [passedOn](const std::string& folder,
                      writer::WriterOpening& opening) -> std::shared_ptr<writer::WriterConnection> {
        // An inherited writer is reported Ready whatever folder is asked for.
        if (passedOn) {
            opening = {writer::WriterOpening::Ready, {}};
            return passedOn;
        }
        return writer::WriterConnection::Open(folder, "launcher", &opening);
    };
}

StartUp PrepareStartUp(const std::string& programPath, const std::vector<std::string>& arguments,
                       const platform::ProgramElevation& elevation,
                       const WriterOpener& openWriter) {
    StartUp start;
    const std::size_t slash = programPath.find_last_of('/');
    bool entered = false;
    if (slash != std::string::npos) {
        // A path without a slash leaves the current folder as it is; "/prog" gives slash 0, so the
        // folder becomes "/" and not an empty string.
        const std::string folder = slash == 0 ? "/" : programPath.substr(0, slash);
        entered = ::chdir(folder.c_str()) == 0;
        if (!entered)
            std::perror(folder.c_str());
    }
    start.forwardedArguments = arguments;
    char cwd[PATH_MAX];
    // The folder is read back from the system after chdir, so it is absolute; "." is used only
    // when getcwd fails, for example on a path longer than PATH_MAX.
    start.baseFolder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    platform::PrepareRootStart();
    const platform::FolderCheck check = elevation.CheckFolder(start.baseFolder);
    switch (check.access) {
    case platform::FolderAccess::Writable:
        break;
    case platform::FolderAccess::NotWritable:
    case platform::FolderAccess::Unprotected:
        // Both refusing cases share the box text; only the standard error line differs.
        std::fprintf(stderr,
                     check.access == platform::FolderAccess::Unprotected
                         ? "administrator rights must not be used in %s: %s\n"
                         : "cannot write the program folder %s even as root: %s\n",
                     start.baseFolder.c_str(), check.reason.c_str());
        start.refusal = RefusalText(Fill(start_texts::kFolderNotWritable, start.baseFolder).c_str(),
                                    start_texts::kNotWritableAsAdministrator, check.reason);
        break;
    case platform::FolderAccess::NeedsElevation: {
        writer::WriterOpening opening;
        // The writer is started only in this case, so a writable folder never leads to a password
        // prompt.
        start.writer = openWriter(start.baseFolder, opening);
        if (start.writer)
            break;
        std::fprintf(stderr, "the folder writer for %s does not run: %s\n",
                     start.baseFolder.c_str(), opening.reason.c_str());
        // A writer that ran but could not write the folder gets the not-writable text; any other
        // failed opening gets the elevation-failed text that names the folder.
        if (opening.outcome == writer::WriterOpening::NotWritable)
            start.refusal =
                RefusalText(Fill(start_texts::kFolderNotWritable, start.baseFolder).c_str(),
                            start_texts::kNotWritableAsAdministrator, opening.reason);
        else
            start.refusal =
                RefusalText(start_texts::kElevationFailed,
                            Fill(start_texts::kElevationNeeded, start.baseFolder), opening.reason);
        break;
    }
    }
    return start;
}

std::string OwnProgramPath(const char* argv0) {
    char buffer[PATH_MAX];
    // readlink does not add a terminating zero, so the string is built from the returned length;
    // when the call fails, argv0 is used, or an empty string when argv0 is null.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        return std::string(buffer, static_cast<std::size_t>(length));
    return argv0 ? argv0 : "";
}

} // namespace fetchlet
