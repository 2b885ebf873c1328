// GoogleTest main for tests of windows: a QApplication (with the settings
// the web view needs and the Korean font substitute) exists while they run.
#include "appkit/AppFonts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    appkit::PrepareApplication();
    QApplication app(argc, argv);
    appkit::InstallFontSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
