// GoogleTest main for tests of windows: a QApplication (with the settings
// the web view needs and the Korean font substitute) exists while they run.
#include "appkit/AppFonts.h"
#include "appkit/ProgramEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Qt WebEngine's Chromium frees some objects with a sized delete of another
// type; AddressSanitizer would end every test that destroys a web view.
// ASAN_OPTIONS still decides each flag it names.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

int main(int argc, char** argv) {
    // Without a display (and without a platform chosen), e.g. while CTest
    // lists the tests, run offscreen rather than abort.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    appkit::SetProgramEnvironment();
    appkit::PrepareApplication();
    QApplication app(argc, argv);
    appkit::InstallFontSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
