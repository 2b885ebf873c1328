// The launcher's form as setupUi builds it: every widget with its class,
// geometry, caption and font, the stacking order, and every image its style
// sheets, icons and frame name, loaded from the compiled-in resources.
#include "launcherapp/FramePicture.h"
#include "launcherapp/LauncherForm.h"
#include "tools/imagegen/Images.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// With text nullptr the caption is not compared at all. With pointSize -1 both the font family
// check and the size check are skipped, while 0 and above require the 돋움 family.
struct WidgetRow {
    const char* name;
    const char* className;
    QRect geometry;
    const char* text; // nullptr: the widget has no caption
    int pointSize;    // 0: the default size; -1: no font of the form
};

// In the order setupUi creates them.
const WidgetRow kWidgets[] = {
    {"bt_start", "QPushButton", {654, 428, 111, 113}, "", -1},
    {"lb_totalrate", "QLabel", {586, 507, 41, 21}, "0%", 8},
    {"lb_speed", "QLabel", {10, 530, 102, 14}, "-", 8},
    {"lb_downloadrate", "QLabel", {596, 490, 31, 20}, "0%", 8},
    {"lb_count", "QLabel", {419, 467, 208, 16}, "-", 8},
    {"lb_prg1", "QLabel", {19, 488, 70, 15}, "다운로드", 0},
    {"lb_static2", "QLabel", {19, 505, 70, 15}, "진행상태", 9},
    {"lb_msg", "QLabel", {19, 467, 500, 14}, "-", 9},
    {"bt_close", "QPushButton", {741, -5, 28, 26}, "", -1},
    {"bt_filecheck", "QPushButton", {542, 534, 46, 15}, "", -1},
    {"pb_download", "QProgressBar", {77, 491, 515, 7}, nullptr, -1},
    {"pb_total", "QProgressBar", {77, 508, 515, 7}, nullptr, -1},
    {"cb_dummyop", "QCheckBox", {900, 423, 161, 20}, "클라이언트 전용 모드", -1},
    {"textEditLogger", "QTextEdit", {-1000, 0, 700, 450}, nullptr, -1},
    {"webView", "appkit::WebView", {6, 35, 770, 413}, nullptr, -1},
    {"lb_msg_shadow", "QLabel", {19, 468, 500, 14}, "-", 0},
    {"lb_downloadrate_shadow", "QLabel", {596, 491, 31, 20}, "0%", 8},
    {"lb_totalrate_shadow", "QLabel", {586, 508, 41, 21}, "0%", 8},
    {"lb_static2_2", "QLabel", {19, 506, 70, 15}, "진행상태", 9},
    {"lb_prg1_shadow", "QLabel", {19, 489, 70, 15}, "다운로드", 0},
    {"bt_config", "QPushButton", {607, 534, 46, 15}, "", -1},
    {"lb_count_shadow", "QLabel", {419, 468, 208, 16}, "-", 8},
    {"textEditLogger_2", "QTextEdit", {-1000, 0, 350, 450}, nullptr, -1},
    {"bt_downspeed", "QPushButton", {478, 534, 46, 15}, "", -1},
    {"div1", "QWidget", {533, 535, 1, 12}, nullptr, -1},
    {"div2", "QWidget", {597, 535, 1, 12}, nullptr, -1},
    {"cb_downspeed", "QCheckBox", {458, 532, 20, 15}, "", -1},
    {"frame", "QFrame", {0, 0, 783, 557}, nullptr, -1},
    {"img_vron_logo", "QFrame", {5, 529, 47, 23}, nullptr, -1},
    {"peer_logger", "QTextEdit", {-1000, 0, 350, 450}, nullptr, -1},
    {"lb_version", "QLabel", {10, 13, 500, 14}, "", 9},
    {"lb_version_shadow", "QLabel", {10, 14, 500, 14}, "", 0},
};

// Bottom first.
const char* const kStacking[] = {
    "img_vron_logo",
    "webView",
    "frame",
    "bt_start",
    "lb_speed",
    "bt_close",
    "bt_filecheck",
    "pb_download",
    "pb_total",
    "cb_dummyop",
    "lb_msg_shadow",
    "lb_downloadrate_shadow",
    "lb_totalrate_shadow",
    "lb_static2_2",
    "lb_prg1_shadow",
    "bt_config",
    "lb_count_shadow",
    "lb_downloadrate",
    "lb_prg1",
    "lb_totalrate",
    "lb_static2",
    "lb_count",
    "lb_msg",
    "textEditLogger",
    "textEditLogger_2",
    "bt_downspeed",
    "div1",
    "div2",
    "cb_downspeed",
    "peer_logger",
    "lb_version_shadow",
    "lb_version",
};

// Each test gets a fresh main window and form. The launcher images are set up first, then setupUi
// fills the window.
class LauncherForm : public ::testing::Test {
protected:
    void SetUp() override {
        TavroInitLauncherImages();
        form.setupUi(&window);
    }

    // findChild searches every descendant of the window by object name, not only its direct
    // children. It returns nullptr when the name is absent, which the caller asserts against.
    QWidget* Widget(const char* name) const {
        return window.findChild<QWidget*>(QString::fromLatin1(name));
    }

    QMainWindow window;
    ovlauncherClass form;
};

TEST_F(LauncherForm, BuildsEveryWidgetWithItsGeometryCaptionAndFont) {
    EXPECT_EQ(window.objectName(), "ovlauncherClass");
    EXPECT_EQ(window.size(), QSize(783, 557));
    EXPECT_EQ(window.windowTitle(), "TAVRO 2 Launcher");
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(form.centralWidget->objectName(), "centralWidget");

    // Rows with pointSize 0 expect the application's own font size. For example, lb_prg1 and
    // lb_msg_shadow keep the default size but still need the 돋움 family.
    const int defaultSize = QApplication::font().pointSize();
    for (const WidgetRow& row : kWidgets) {
        SCOPED_TRACE(row.name);
        QWidget* widget = Widget(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        EXPECT_EQ(widget->geometry(), row.geometry);
        // The caption is read through QLabel or QAbstractButton, so QCheckBox and QPushButton rows
        // both count. For example, cb_dummyop must read "클라이언트 전용 모드" and bt_start must read "". A
        // row of any other class with non-null text would be compared against an empty string.
        if (row.text != nullptr) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text();
            EXPECT_EQ(text, QString::fromUtf8(row.text));
        }
        if (row.pointSize >= 0) {
            EXPECT_TRUE(widget->font().families().contains(QString::fromUtf8("돋움")))
                << widget->font().families().join(',').toStdString();
            EXPECT_EQ(widget->font().pointSize(), row.pointSize == 0 ? defaultSize : row.pointSize);
        }
    }
}

TEST_F(LauncherForm, SetsTheStatesOfItsControls) {
    EXPECT_FALSE(form.bt_start->isEnabled());
    EXPECT_EQ(form.bt_start->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_FALSE(form.bt_config->isEnabled());
    EXPECT_TRUE(form.cb_dummyop->isEnabled());
    EXPECT_TRUE(form.cb_downspeed->isCheckable());
    EXPECT_FALSE(form.cb_downspeed->isChecked());
    for (QTextEdit* view : {form.textEditLogger, form.textEditLogger_2, form.peer_logger})
        EXPECT_TRUE(view->isReadOnly()) << view->objectName().toStdString();
    for (QLabel* label :
         {form.lb_msg, form.lb_msg_shadow, form.lb_version, form.lb_version_shadow}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    }
    // Unlike the four labels above, this covers every QLabel in the window, shadows and unlisted
    // ones included.
    for (QLabel* label : window.findChildren<QLabel*>())
        EXPECT_EQ(label->lineWidth(), 0) << label->objectName().toStdString();
    EXPECT_EQ(form.frame->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(form.frame->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(form.img_vron_logo->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(form.img_vron_logo->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(form.lb_downloadrate->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(form.lb_prg1->alignment(), Qt::AlignLeft | Qt::AlignVCenter);

    // A press on the speed button ticks the check box left of it.
    emit form.bt_downspeed->pressed();
    EXPECT_TRUE(form.cb_downspeed->isChecked());
    // The second press clears the box again, so each press flips its state rather than setting it.
    emit form.bt_downspeed->pressed();
    EXPECT_FALSE(form.cb_downspeed->isChecked());
}

// Only widget children of the central widget are taken; layouts or other QObjects among the
// children are left out.
TEST_F(LauncherForm, RaisesItsWidgetsSoEachLabelLiesAboveItsShadow) {
    QStringList order;
    for (QObject* child : form.centralWidget->children())
        if (child->isWidgetType())
            order << child->objectName();
    // After the raises the children list runs from the bottom to the top.
    QStringList expected;
    for (const char* name : kStacking)
        expected << QString::fromLatin1(name);
    // Position in this list is stacking height. For example, lb_msg_shadow sits at index 10 and
    // lb_msg at 22, so each label is drawn over its shadow.
    EXPECT_EQ(order, expected);
    // Both tables hold 32 names, so this ties the stacking list to the widget table: every widget
    // of the form is a direct child of the central widget.
    EXPECT_EQ(order.size(), std::size(kWidgets));
}

// Each image that a style sheet or icon names, with the size the widget
// that shows it implies.
TEST_F(LauncherForm, EveryImageItNamesLoadsAtItsSize) {
    QSet<QString> named;
    // The capture holds the whole resource path inside url(...). Any url outside the
    // :/ovlauncher/Resources/ prefix is not collected.
    const QRegularExpression url(QStringLiteral("url\\((:/ovlauncher/Resources/[^)]+)\\)"));
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        QString style = widget->styleSheet();
        // Comments are removed first so that an image named only in a commented-out rule does not
        // count. The lazy match with dot-all drops each comment, multi-line ones included, without
        // swallowing the rules between two comments.
        style.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                        QRegularExpression::DotMatchesEverythingOption));
        auto matches = url.globalMatch(style);
        while (matches.hasNext())
            named.insert(matches.next().captured(1));
    }
    // These four images are not named in any style sheet, so they are added by hand.
    named.insert(QString::fromLatin1(frame_picture::kPath));
    named.insert(":/ovlauncher/Resources/Tavro2.ico");
    named.insert(":/ovlauncher/Resources/tavro2_icon_16.png");
    named.insert(":/ovlauncher/Resources/tavro2_icon_32.png");

    // A bar's chunk is a border image: cut in slices 2 3 2 3 and stretched
    // along the bar, so only its height is fixed.
    struct Expected {
        const char* prefix;
        QSize size; // width 0: any width of at least the two side slices
    };
    // Each file is checked against every prefix it starts with. A file matching none, such as
    // Tavro2.ico, only has to load.
    const Expected sizes[] = {
        {"Start_BTN_", {111, 113}}, {"x_BTN_", {28, 26}},           {"Check_BTN_", {46, 15}},
        {"Setup_BTN_", {46, 15}},   {"Speed_BTN_", {46, 15}},       {"chk_", {20, 20}},
        {"ProgressBar_", {0, 7}},   {"launcher_frame", {783, 557}}, {"div", {1, 12}},
        {"vorn_logo", {47, 23}},    {"tavro2_icon_16", {16, 16}},   {"tavro2_icon_32", {32, 32}},
    };
    // The set drops duplicates, so 30 counts distinct paths, however many widgets name the same
    // image.
    EXPECT_EQ(named.size(), 30) << QStringList(named.values()).join('\n').toStdString();
    for (const QString& path : named) {
        SCOPED_TRACE(path.toStdString());
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        const QString file = path.section('/', -1);
        for (const Expected& expected : sizes)
            if (file.startsWith(QLatin1String(expected.prefix))) {
                // The slices 2 3 2 3 put 3 pixels on each side, so a chunk needs a width of at
                // least 3 + 3 = 6. Its height must be exactly the bar's 7.
                if (expected.size.width() == 0) {
                    EXPECT_EQ(image.height(), expected.size.height());
                    EXPECT_GE(image.width(), 6);
                } else {
                    EXPECT_EQ(image.size(), expected.size);
                }
            }
    }
}

} // namespace

// The frame draws its picture, decoded ahead while the program starts or, in
// the fixture's form, when the form is built.
TEST_F(LauncherForm, TheFrameDrawsItsPictureDecodedAheadOrNot) {
    // Both the reference and the grab are converted to premultiplied ARGB so that their pixel
    // values compare in the same format.
    const QImage picture = QImage(QString::fromLatin1(frame_picture::kPath))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(picture.size(), QSize(783, 557));

    // The second form is built after Prefetch, so ahead.frame takes the decoded-ahead path. The
    // fixture's form.frame was built without it.
    frame_picture::Prefetch();
    QMainWindow aheadWindow;
    ovlauncherClass ahead;
    ahead.setupUi(&aheadWindow);

    for (QFrame* frame : {form.frame, ahead.frame}) {
        const QImage drawn =
            frame->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(drawn.size(), picture.size());
        int opaque = 0;
        // Every 7th pixel in each direction gives 112 × 80 = 8960 samples on 783 × 557. Only
        // pixels that are fully opaque in the picture are compared, since translucent ones blend
        // with whatever lies beneath the frame.
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 7) {
                if (qAlpha(picture.pixel(x, y)) != 255)
                    continue;
                ++opaque;
                ASSERT_EQ(drawn.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
            }
        // Requiring over 1000 opaque samples keeps a mostly transparent picture from passing with
        // few or no comparisons.
        EXPECT_GT(opaque, 1000);
    }
}
