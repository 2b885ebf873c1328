// tavro2.exe: the mini downloader, the program the player starts.
#include "fetchlet/FetchletApp.h"
#include "fetchlet/RecordedElevation.h"
#include "fetchlet/StartUp.h"
#include "platform/ElevatingUser.h"
#include "platform/StartEnvironment.h"
#include "platform/ToolkitCommandLine.h"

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
    wxSetAssertHandler(LogAssert);
    // The toolkit deletes its application object when it ends.
    wxApp::SetInstance(new fetchlet::FetchletApp(fetchlet::OwnProgramPath(argv[0]),
                                                 std::vector<std::string>(argv + 1, argv + argc),
                                                 fetchlet::MakeElevation()));
    // GTK's accessibility bridge connects to the bus that the display's root
    // window names (AT_SPI_BUS), and the display is the player's: the
    // elevated copy starts no bridge. What it starts as the player gets the
    // environment without this.
    if (platform::IsElevatedCopy())
        platform::StartEnvironment::Set("NO_AT_BRIDGE", "1",
                                        platform::StartEnvironment::Mode::Overwrite);
    // The arguments above stay the program's: in the elevated copy, wx and
    // GTK get none of them.
    platform::ToolkitCommandLine toolkit(argc, argv);
    return wxEntry(toolkit.Count(), toolkit.Values());
}
