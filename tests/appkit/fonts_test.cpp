#include "appkit/AppFonts.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// The forms name "돋움"; the test main installs the substitutes as the programs do.
TEST(Fonts, FormFamilyDrawsWithTheKoreanFont) {
    for (const char* family : {appkit::kFormFontFamily, "Dotum"}) {
        QFont font(QString::fromUtf8(family));
        font.setPointSize(9);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(appkit::kKoreanFontFamily)) << family;
        EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0xC9C4)))
            << "진 cannot be drawn with " << family;
    }
}

} // namespace
