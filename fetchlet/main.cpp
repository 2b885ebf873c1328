// tavro2.exe: the mini downloader, the program the player starts.
#include "fetchlet/FetchletApp.h"
#include "fetchlet/StartUp.h"
#include "platform/ProgramElevation.h"
#include "worker/InheritedWriter.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A failed check of the toolkit goes to standard error, never to a box.
void LogAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
               const wxString& message) {
    std::fprintf(stderr, "%s:%d: %s: check \"%s\" failed: %s\n", file.utf8_str().data(), line,
                 function.utf8_str().data(), condition.utf8_str().data(),
                 message.utf8_str().data());
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread: the variable that names it leaves the environment.
    std::unique_ptr<writer::WriterConnection> inherited = writer::AdoptInheritedWriter();
    wxSetAssertHandler(LogAssert);
    // The toolkit deletes its application object when it ends.
    wxApp::SetInstance(new fetchlet::FetchletApp(
        fetchlet::OwnProgramPath(argv[0]), std::vector<std::string>(argv + 1, argv + argc),
        std::make_unique<platform::PkexecProgramElevation>(), std::move(inherited)));
    return wxEntry(argc, argv);
}
