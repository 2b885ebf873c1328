/*
 * Checks the generated images. Every picture the launcher and installer forms name must load from
 * the Qt resources at its widget's size. Both programs' icons must hold four sizes with alpha, and
 * the window frames must be see-through over the page and at the corners. The mini downloader's
 * embedded bitmaps and icons must decode to their sizes. TavroInitLauncherImages and
 * TavroInitInstallerImages are called once, before any Images test reads the resources.
 */
#include "tools/imagegen/FetchletImages.h"
#include "tools/imagegen/Images.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

namespace {

// A resource's file name and the width and height it must decode to.
struct Picture {
    const char* name;
    int width;
    int height;
};

// Every picture the launcher form names, at the size its widget gives it.
const Picture kLauncher[] = {
    {"tavro2_icon_16.png", 16, 16},
    {"tavro2_icon_32.png", 32, 32},
    {"launcher_frame.png", 783, 557},
    {"div.png", 1, 12},
    {"vorn_logo.png", 47, 23},
    {"ProgressBar_Current2.jpg", 7, 7},
    {"ProgressBar_total.jpg", 7, 7},
    {"Start_BTN_N.png", 111, 113},
    {"Start_BTN_O.png", 111, 113},
    {"Start_BTN_D.png", 111, 113},
    {"Start_BTN_Dis.png", 111, 113},
    {"x_BTN_N.jpg", 28, 26},
    {"x_BTN_O.jpg", 28, 26},
    {"x_BTN_D.jpg", 28, 26},
    {"Check_BTN_N.png", 46, 15},
    {"Check_BTN_O.png", 46, 15},
    {"Check_BTN_D.png", 46, 15},
    {"Setup_BTN_N.png", 46, 15},
    {"Setup_BTN_O.png", 46, 15},
    {"Setup_BTN_D.png", 46, 15},
    {"Speed_BTN_N.png", 46, 15},
    {"Speed_BTN_O.png", 46, 15},
    {"Speed_BTN_D.png", 46, 15},
    {"chk_n.png", 20, 20},
    {"chk_o.png", 20, 20},
    {"chk_d.png", 20, 20},
    {"chk_c_n.png", 20, 20},
    {"chk_c_o.png", 20, 20},
    {"chk_c_d.png", 20, 20},
};

// Every picture the installer form names.
const Picture kInstaller[] = {
    {"mbt_normal.jpg", 30, 17},         {"mbt_over.jpg", 30, 17},
    {"mbt_down.jpg", 30, 17},           {"cbt_normal.jpg", 28, 17},
    {"cbt_over.jpg", 28, 17},           {"cbt_down.jpg", 28, 17},
    {"install_n.jpg", 109, 34},         {"install_o.jpg", 109, 34},
    {"install_d.jpg", 109, 34},         {"pause_n.jpg", 109, 34},
    {"pause_o.jpg", 109, 34},           {"pause_d.jpg", 109, 34},
    {"startbt_n.jpg", 109, 34},         {"startbt_o.jpg", 109, 34},
    {"startbt_d.jpg", 109, 34},         {"closebt_n.jpg", 109, 34},
    {"closebt_o.jpg", 109, 34},         {"closebt_d.jpg", 109, 34},
    {"cancel_n.jpg", 109, 34},          {"cancel_o.jpg", 109, 34},
    {"cancel_d.jpg", 109, 34},          {"prg_ani_1.jpg", 653, 11},
    {"prg_ani_2.jpg", 653, 11},         {"prg_ani_3.jpg", 653, 11},
    {"ProgressBar_Current2.jpg", 7, 7}, {"downloader_frame.png", 783, 557},
    {"vorn_logo.png", 47, 23},          {"tavro2_icon_32.png", 32, 32},
    {"tavro2_icon_16.png", 16, 16},
};

// ASSERT_FALSE returns from this function at the first picture that fails to load; a wrong size is
// recorded and the loop goes on.
void ExpectPictures(const QString& folder, const Picture* begin, const Picture* end) {
    for (const Picture* p = begin; p != end; ++p) {
        // folder ends with a slash, so the name is appended directly.
        const QString path = folder + QString::fromLatin1(p->name);
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(p->width, p->height)) << path.toStdString();
    }
}

class Images : public ::testing::Test {
protected:
    // Runs once for the suite, before its first test, so every test finds the resources in place.
    static void SetUpTestSuite() {
        TavroInitLauncherImages();
        TavroInitInstallerImages();
    }
};

TEST_F(Images, LauncherPicturesLoadAtTheirSizes) {
    ExpectPictures(QStringLiteral(":/ovlauncher/Resources/"), std::begin(kLauncher),
                   std::end(kLauncher));
}

TEST_F(Images, InstallerPicturesLoadAtTheirSizes) {
    ExpectPictures(QStringLiteral(":/ovinstaller/Resources/"), std::begin(kInstaller),
                   std::end(kInstaller));
}

TEST_F(Images, IconsHoldFourSizes) {
    for (const char* program : {"ovlauncher", "ovinstaller"}) {
        const QString path =
            QStringLiteral(":/%1/Resources/Tavro2.ico").arg(QString::fromLatin1(program));
        QImageReader reader(path);
        // Exactly four images; any other count stops the check for this program.
        ASSERT_EQ(reader.imageCount(), 4) << path.toStdString();
        QList<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.hasAlphaChannel());
            sizes << image.width();
        }
        // The order matters: the sizes are expected largest first, from 256 down to 16.
        EXPECT_EQ(sizes, (QList<int>{256, 48, 32, 16})) << path.toStdString();
        EXPECT_FALSE(QIcon(path).isNull());
    }
}

TEST_F(Images, FramesAreTransparentOverThePageAndAtTheCorners) {
    const struct {
        const char* path;
        QRect page;
    } frames[] = {{":/ovlauncher/Resources/launcher_frame.png", QRect(6, 35, 770, 413)},
                  {":/ovinstaller/Resources/downloader_frame.png", QRect(6, 34, 770, 373)}};
    for (const auto& f : frames) {
        const QImage image(QString::fromLatin1(f.path));
        ASSERT_TRUE(image.hasAlphaChannel());
        // (0,0) and (782,556) are the first and last pixels of a 783 by 557 frame, which is the
        // size listed above for both frames.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << f.path;
        EXPECT_EQ(qAlpha(image.pixel(782, 556)), 0) << f.path;
        // QRect's bottom-right is (left+width-1, top+height-1), which is (775, 447) for the
        // launcher page, with its centre at (390, 241); all three probes lie on the page.
        EXPECT_EQ(qAlpha(image.pixel(f.page.center())), 0) << f.path;
        EXPECT_EQ(qAlpha(image.pixel(f.page.topLeft())), 0) << f.path;
        EXPECT_EQ(qAlpha(image.pixel(f.page.bottomRight())), 0) << f.path;
        // Ten pixels right of the page's left edge and forty below its bottom lies the frame
        // itself, which must be opaque: (16, 487) for the launcher.
        EXPECT_EQ(qAlpha(image.pixel(f.page.left() + 10, f.page.bottom() + 40)), 255) << f.path;
    }
}

// A mini downloader bitmap: a 24-bit Windows bitmap of the given size.
QImage Bitmap(const fetchlet_images::Image& image, int width, int height) {
    const QByteArray bytes(reinterpret_cast<const char*>(image.data),
                           static_cast<qsizetype>(image.size));
    // A BMP starts with "BM", and offset 28 holds the low byte of the info header's bits-per-pixel
    // field, which must be 24.
    EXPECT_TRUE(bytes.startsWith("BM"));
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(28)), 24) << "bits per pixel";
    const QImage decoded = QImage::fromData(bytes, "BMP");
    // EXPECT rather than ASSERT, so a wrong size is reported and the decoded image is still
    // returned to the caller.
    EXPECT_EQ(decoded.size(), QSize(width, height));
    return decoded;
}

TEST(FetchletImages, BitmapsHaveTheirSizesAndTheKeyColourOnlyOutsideTheShape) {
    // Magenta is the key colour that marks pixels outside the window's shape.
    const QRgb key = qRgb(255, 0, 255);
    const QImage background = Bitmap(fetchlet_images::kBackground, 364, 100);
    // The four corners of the 364 by 100 background lie outside the shape.
    for (const QPoint corner : {QPoint(0, 0), QPoint(363, 0), QPoint(0, 99), QPoint(363, 99)})
        EXPECT_EQ(background.pixel(corner), key);
    // The centre and the middle of each edge lie inside it.
    for (const QPoint inside :
         {QPoint(182, 50), QPoint(0, 50), QPoint(363, 50), QPoint(182, 0), QPoint(182, 99)})
        EXPECT_NE(background.pixel(inside), key);
    // The panel under the status texts has the texts' background colour.
    for (const QPoint text : {QPoint(25, 56), QPoint(235, 66), QPoint(311, 56), QPoint(340, 66)})
        EXPECT_EQ(background.pixel(text), qRgb(51, 41, 27));

    // Each gauge piece is 7 pixels high, and no pixel of any piece may be the key colour.
    const struct {
        const fetchlet_images::Image* image;
        int width;
    } gauge[] = {{&fetchlet_images::kGaugeLeft, 3},
                 {&fetchlet_images::kGaugeMiddle, 315},
                 {&fetchlet_images::kGaugeRight, 3},
                 {&fetchlet_images::kGaugeEmpty, 315}};
    for (const auto& g : gauge) {
        const QImage bitmap = Bitmap(*g.image, g.width, 7);
        // ASSERT ends the test at the first keyed pixel instead of reporting every one.
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                ASSERT_NE(bitmap.pixel(x, y), key) << g.width << " at " << x << "," << y;
    }
}

TEST(FetchletImages, IconsArePngsOfFourSizes) {
    const struct {
        const fetchlet_images::Image* image;
        int size;
    } icons[] = {{&fetchlet_images::kIcon16, 16},
                 {&fetchlet_images::kIcon32, 32},
                 {&fetchlet_images::kIcon48, 48},
                 {&fetchlet_images::kIcon256, 256}};
    for (const auto& icon : icons) {
        // Unlike the bitmaps, the icons are PNG data, decoded with the format named explicitly.
        const QImage image =
            QImage::fromData(QByteArray(reinterpret_cast<const char*>(icon.image->data),
                                        static_cast<qsizetype>(icon.image->size)),
                             "PNG");
        EXPECT_EQ(image.size(), QSize(icon.size, icon.size));
    }
}

} // namespace
