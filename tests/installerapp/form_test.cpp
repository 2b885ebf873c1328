// The installer form as built: every widget with its class, geometry, font,
// text and look, the stacking order, and the pictures it names.
#include "InstallerTestSupport.h"
#include "tools/imagegen/Images.h"
#include "ui_ovinstaller.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>

namespace {

using installer_test::WindowFixture;

// One expected row per widget. The name is looked up as an object name anywhere under the form.
// The class is compared with the exact meta-object class name, so a subclass fails. The geometry
// is relative to the widget's parent.
struct WidgetRow {
    const char* name;
    const char* className;
    QRect geometry;
    int pointSize; // 0: the window's font
    // A nullptr text skips the text check, as for the web view, progress bar, text edit, img_prg
    // and frames. An empty string instead requires the button to have no text at all, its look
    // coming only from its style sheet images.
    const char* text;
};

// The family expected of the form and of every widget except the logo.
const QString kDotum = QStringLiteral("돋움");

// The form, built on a plain window (nothing of the installer window's own
// changes).
class FormTest : public WindowFixture {
protected:
    // TavroInitInstallerImages runs after the fixture's own set-up and before setupUi, so the form
    // is built only once it has run; the picture and icon tests below read their resource paths
    // through this same fixture.
    void SetUp() override {
        WindowFixture::SetUp();
        TavroInitInstallerImages();
        // The pointers in ui refer to children created inside form, which owns them, so form must
        // outlive every use of ui.
        ui.setupUi(&form);
    }
    // findChild searches recursively, which is how img_vorn_logo inside the frame is found. It
    // returns nullptr when no widget has the name, which the ASSERT_NE in the row loop catches.
    QWidget* Find(const char* name) const { return form.findChild<QWidget*>(QLatin1String(name)); }

    // Declared before ui, so ui's raw pointers never point into a destroyed form while ui is still
    // in use.
    QMainWindow form;
    Ui::ovinstallerClass ui;
};

TEST_F(FormTest, WidgetsHaveTheirPlaceFontAndText) {
    const WidgetRow rows[] = {
        {"bt_mini", "QPushButton", {718, 0, 30, 17}, 0, ""},
        {"bt_miniclose", "QPushButton", {748, 0, 28, 17}, 0, ""},
        {"bt_changedir", "QPushButton", {665, 479, 41, 12}, 8, "폴더변경"},
        {"bt_opendir", "QPushButton", {723, 479, 41, 12}, 8, "폴더열기"},
        {"lb_progress", "QLabel", {729, 426, 35, 16}, 8, "100%"},
        {"lb_progress_shadow", "QLabel", {729, 427, 35, 16}, 8, "100%"},
        {"lb_msg", "QLabel", {19, 425, 56, 12}, 0, "진행상황"},
        {"lb_msg_shadow", "QLabel", {19, 426, 56, 12}, 0, "진행상황"},
        {"lb_dirmsg_shadow", "QLabel", {20, 480, 56, 12}, 0, "설치폴더"},
        {"lb_dirmsg", "QLabel", {20, 479, 56, 12}, 0, "설치폴더"},
        {"lb_info", "QLabel", {76, 446, 500, 12}, 0, "남은시간"},
        {"lb_bps", "QLabel", {563, 446, 200, 12}, 0, "0 Bytes (8.6G Byte)"},
        {"webView", "InstallerWebView", {6, 34, 770, 373}, 0, nullptr},
        {"bt_cancel", "QPushButton", {667, 513, 109, 34}, 0, ""},
        {"bt_install", "QPushButton", {555, 513, 109, 34}, 0, ""},
        {"bt_pause", "QPushButton", {555, 513, 109, 34}, 0, ""},
        {"bt_start", "QPushButton", {555, 513, 109, 34}, 0, ""},
        {"progressBar", "QProgressBar", {77, 429, 649, 7}, 0, nullptr},
        {"bt_close", "QPushButton", {667, 513, 109, 34}, 0, ""},
        {"textEdit", "QTextEdit", {82, 474, 550, 17}, 9, nullptr},
        {"bt_continue", "QPushButton", {555, 513, 109, 34}, 0, ""},
        {"img_prg", "QWidget", {75, 427, 653, 11}, 0, nullptr},
        {"frame", "QFrame", {0, 0, 783, 557}, 0, nullptr},
        {"img_vorn_logo", "QFrame", {6, 529, 47, 23}, 0, nullptr},
    };
    // The form-level facts checked first: its object name, the designed 783x557 size (the same
    // size as the frame and its picture), its family, title, and the generated central widget.
    EXPECT_EQ(form.objectName(), QStringLiteral("ovinstallerClass"));
    EXPECT_EQ(form.size(), QSize(783, 557));
    EXPECT_EQ(form.font().family(), kDotum);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("TAVRO 2 Installer"));
    EXPECT_EQ(form.centralWidget(), ui.centralWidget);

    for (const WidgetRow& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* widget = Find(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        EXPECT_EQ(widget->geometry(), row.geometry);
        // Every listed widget sits directly in the central widget, except the logo, whose parent
        // is the frame. Moving a widget into another container fails here even if its geometry
        // still matches.
        EXPECT_EQ(widget->parentWidget(), QLatin1String(row.name) == QLatin1String("img_vorn_logo")
                                              ? ui.frame
                                              : ui.centralWidget);
        if (widget == ui.img_vorn_logo)
            continue; // a picture without text inside the frame
        EXPECT_EQ(widget->font().family(), kDotum);
        // A row's size is either exact or the form's own. For example, bt_changedir's row says 8,
        // so its font must be 8 point; lb_msg's row says 0, so it must equal
        // form.font().pointSize().
        if (row.pointSize != 0)
            EXPECT_EQ(widget->font().pointSize(), row.pointSize);
        else
            EXPECT_EQ(widget->font().pointSize(), form.font().pointSize());
        if (row.text == nullptr)
            continue;
        const QString text = QString::fromUtf8(row.text);
        // Only buttons and labels have their text compared. A text given for a row of another
        // class would be read but not checked.
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), text);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), text);
        }
    }

    // The bar is designed at 50 of 0..100 with its text hidden; lb_progress shows the percent in
    // its place.
    EXPECT_EQ(ui.progressBar->value(), 50);
    EXPECT_EQ(ui.progressBar->minimum(), 0);
    EXPECT_EQ(ui.progressBar->maximum(), 100);
    EXPECT_FALSE(ui.progressBar->isTextVisible());
    EXPECT_EQ(ui.lb_progress->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    EXPECT_EQ(ui.lb_bps->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    EXPECT_FALSE(ui.lb_progress->autoFillBackground());
    EXPECT_EQ(ui.webView->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(ui.webView->isEnabled());
    EXPECT_EQ(ui.textEdit->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(ui.textEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(ui.textEdit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(ui.frame->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(ui.frame->lineWidth(), 0);
    EXPECT_EQ(ui.img_vorn_logo->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(ui.bt_changedir->isEnabled());
}

// The whole sibling order of the central widget is checked: the web page lies at the bottom, the
// frame picture directly above it, and all controls above the frame so they stay visible and
// clickable.
TEST_F(FormTest, WidgetsAreStackedWithTheFrameOverThePageAndUnderEverythingElse) {
    const QStringList order = {"webView",
                               "frame",
                               "img_prg",
                               "progressBar",
                               "lb_progress_shadow",
                               "lb_progress",
                               "bt_mini",
                               "bt_miniclose",
                               "bt_changedir",
                               "bt_opendir",
                               "lb_msg_shadow",
                               "lb_dirmsg_shadow",
                               "lb_dirmsg",
                               "lb_info",
                               "lb_bps",
                               "bt_cancel",
                               "bt_install",
                               "bt_pause",
                               "bt_start",
                               "bt_close",
                               "textEdit",
                               "lb_msg",
                               "bt_continue"};
    // A widget's children are kept from the bottom of the stack to its top.
    QStringList stacked;
    // Non-widget children are skipped, so only widgets take part in the comparison.
    for (QObject* child : ui.centralWidget->children())
        if (child->isWidgetType())
            stacked << child->objectName();
    // The lists must be equal in full, so adding, removing or restacking any widget in the form
    // needs this list changed too.
    EXPECT_EQ(stacked, order);
}

TEST_F(FormTest, StyleSheetsNameTheImagesOfEachButtonState) {
    const struct {
        const char* name;
        const char* normal;
        const char* over;
        const char* down;
    } buttons[] = {
        {"bt_mini", "mbt_normal.jpg", "mbt_over.jpg", "mbt_down.jpg"},
        {"bt_miniclose", "cbt_normal.jpg", "cbt_over.jpg", "cbt_down.jpg"},
        {"bt_cancel", "cancel_n.jpg", "cancel_o.jpg", "cancel_d.jpg"},
        {"bt_install", "install_n.jpg", "install_o.jpg", "install_d.jpg"},
        {"bt_pause", "pause_n.jpg", "pause_o.jpg", "pause_d.jpg"},
        {"bt_start", "startbt_n.jpg", "startbt_o.jpg", "startbt_d.jpg"},
        {"bt_close", "closebt_n.jpg", "closebt_o.jpg", "closebt_d.jpg"},
        {"bt_continue", "install_n.jpg", "install_o.jpg", "install_d.jpg"},
    };
    // Builds one block of the exact text the form holds, tabs and newlines included. For example,
    // rule("QPushButton:hover", image("mbt_over.jpg")) gives "QPushButton:hover {\n\tborder:
    // none;\n\tbackground: transparent;\n\timage:
    // url(:/ovinstaller/Resources/mbt_over.jpg);\n}\n".
    const auto rule = [](const char* selector, const QString& property) {
        return QStringLiteral("%1 {\n\tborder: none;\n\tbackground: transparent;\n\t%2;\n}\n")
            .arg(QLatin1String(selector), property);
    };
    const auto image = [](const char* file) {
        return QStringLiteral("image: url(:/ovinstaller/Resources/%1)").arg(QLatin1String(file));
    };
    // Each picture button's sheet is four blocks in a fixed order: normal, hover, pressed, then
    // default repeating the normal image. bt_continue reuses the install images, so both buttons
    // look alike.
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(Find(b.name)->styleSheet(), rule("QPushButton", image(b.normal)) +
                                                  rule("QPushButton:hover", image(b.over)) +
                                                  rule("QPushButton:pressed", image(b.down)) +
                                                  rule("QPushButton:default", image(b.normal)));
    }
    // The two small text buttons change colour by state instead of image; pressed uses the darker
    // 119, 107, 75.
    const QString text = rule("QPushButton", "color: rgb(255, 109, 1)") +
                         rule("QPushButton:hover", "color: rgb(255, 186, 1)") +
                         rule("QPushButton:pressed", "color: rgb(119, 107, 75)") +
                         rule("QPushButton:default", "color: rgb(255, 109, 1)");
    EXPECT_EQ(ui.bt_opendir->styleSheet(), text);
    // Only bt_changedir has the fifth, disabled block, in the same colour as pressed.
    EXPECT_EQ(ui.bt_changedir->styleSheet(),
              text + rule("QPushButton:disabled", "color: rgb(119, 107, 75)"));

    EXPECT_EQ(ui.lb_progress->styleSheet(), QStringLiteral("color: rgb(255, 232, 188);"));
    EXPECT_EQ(ui.lb_progress_shadow->styleSheet(), QStringLiteral("color: rgb(0, 0, 0);"));
    EXPECT_EQ(ui.lb_info->styleSheet(), QStringLiteral("color: rgb(164, 147, 131);"));
    EXPECT_EQ(ui.textEdit->styleSheet(),
              QStringLiteral("background: transparent; \ncolor: rgb(125, 109, 93);"));
    EXPECT_EQ(ui.frame->styleSheet(),
              QStringLiteral("border: none;\nbackground: transparent; \nimage: "
                             "url(:/ovinstaller/Resources/downloader_frame.png);"));
    // Only containment is checked here, so the bar's sheet may hold other rules. The 2 3 2 3
    // slices keep the corners of the 7x7 picture when it is stretched.
    EXPECT_TRUE(ui.progressBar->styleSheet().contains(QStringLiteral(
        "border-image: url(:/ovinstaller/Resources/ProgressBar_Current2.jpg) 2 3 2 3;")));
}

// The sizes match the widgets that show the pictures. The mbt pictures are 30x17 like bt_mini, the
// cbt ones 28x17 like bt_miniclose, the button pictures 109x34, prg_ani 653x11 like img_prg, and
// the frame 783x557 like the form.
TEST_F(FormTest, EveryPictureLoadsAtItsSize) {
    const struct {
        const char* file;
        QSize size;
    } pictures[] = {
        {"mbt_normal.jpg", {30, 17}},         {"mbt_over.jpg", {30, 17}},
        {"mbt_down.jpg", {30, 17}},           {"cbt_normal.jpg", {28, 17}},
        {"cbt_over.jpg", {28, 17}},           {"cbt_down.jpg", {28, 17}},
        {"install_n.jpg", {109, 34}},         {"install_o.jpg", {109, 34}},
        {"install_d.jpg", {109, 34}},         {"pause_n.jpg", {109, 34}},
        {"pause_o.jpg", {109, 34}},           {"pause_d.jpg", {109, 34}},
        {"startbt_n.jpg", {109, 34}},         {"startbt_o.jpg", {109, 34}},
        {"startbt_d.jpg", {109, 34}},         {"closebt_n.jpg", {109, 34}},
        {"closebt_o.jpg", {109, 34}},         {"closebt_d.jpg", {109, 34}},
        {"cancel_n.jpg", {109, 34}},          {"cancel_o.jpg", {109, 34}},
        {"cancel_d.jpg", {109, 34}},          {"prg_ani_1.jpg", {653, 11}},
        {"prg_ani_2.jpg", {653, 11}},         {"prg_ani_3.jpg", {653, 11}},
        {"ProgressBar_Current2.jpg", {7, 7}}, {"downloader_frame.png", {783, 557}},
        {"vorn_logo.png", {47, 23}},          {"tavro2_icon_32.png", {32, 32}},
        {"tavro2_icon_16.png", {16, 16}},
    };
    for (const auto& p : pictures) {
        const QString path = QStringLiteral(":/ovinstaller/Resources/") + QLatin1String(p.file);
        const QImage image(path);
        // A null image means the resource path did not resolve or did not decode; the file name is
        // printed with each failure.
        EXPECT_FALSE(image.isNull()) << p.file;
        EXPECT_EQ(image.size(), p.size) << p.file;
    }
    // The frame draws the window's rounded outline: its corners let the
    // desktop through, its middle does not.
    const QImage frame(QStringLiteral(":/ovinstaller/Resources/downloader_frame.png"));
    ASSERT_TRUE(frame.hasAlphaChannel());
    // (0, 0) and (782, 556) are the opposite corners of a 783x557 picture. 391 is its middle
    // column (0..782), and row 540 lies near the bottom edge, inside the outline.
    EXPECT_LT(qAlpha(frame.pixel(0, 0)), 255);
    EXPECT_LT(qAlpha(frame.pixel(782, 556)), 255);
    EXPECT_EQ(qAlpha(frame.pixel(391, 540)), 255);
}

TEST_F(FormTest, IconHoldsFourSizesOf32Bits) {
    QImageReader reader(QStringLiteral(":/ovinstaller/Resources/Tavro2.ico"));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    QList<QSize> sizes;
    // If the reader reports no images, the loop does not run and the size comparison below fails
    // on the empty list.
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.depth(), 32);
        EXPECT_TRUE(image.hasAlphaChannel());
        sizes << image.size();
    }
    // Sorted by descending width so the order of images inside the file does not matter.
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize& a, const QSize& b) { return a.width() > b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{256, 256}, {48, 48}, {32, 32}, {16, 16}}));
    // Checks that setupUi gave the form a window icon.
    EXPECT_FALSE(form.windowIcon().isNull());
}

} // namespace
