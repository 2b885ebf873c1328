/*
 * Builds the launcher window's form. setupUi places each widget at fixed pixels on a 783×557
 * central widget and styles buttons, bars, check box and frames from the ovlauncher resource
 * images. Each status label has a black shadow twin one pixel lower that lies beneath it, and a
 * final pass fixes the stacking order. The frame picture comes from frame_picture::Take, so it
 * decodes on the window's thread unless Prefetch ran earlier. retranslateUi fills in the starting
 * texts, and connectSlotsByName relies on the object names set here.
 */
#include "launcherapp/LauncherForm.h"

#include "appkit/WebView.h"
#include "launcherapp/FramePicture.h"
#include "launcherapp/PictureFrame.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTextEdit>

namespace {

constexpr char kResources[] = ":/ovlauncher/Resources/";
// FormFont sets this as the only family in the font's list.
constexpr char kFontFamily[] = "돋움";

// The name is appended to the resource prefix, so "div.png" gives
// ":/ovlauncher/Resources/div.png".
QString Resource(const char* name) {
    return QString::fromLatin1(kResources) + QString::fromUtf8(name);
}

const QString kCaptionColour =
    QStringLiteral("background-color: transparent;\ncolor: rgb(255, 232, 188);");
// With alpha 0 the text is still laid out but invisible.
const QString kTransparentText =
    QStringLiteral("background-color: transparent;\ncolor: rgba(255, 232, 188, 0);");
const QString kMessageColour =
    QStringLiteral("background-color: transparent;\ncolor: rgb(254, 131, 0);");
const QString kShadowColour =
    QStringLiteral("background-color: transparent;\ncolor: rgb(0, 0, 0);");

// A push button drawn from images: normal, hover, pressed and disabled.
QString ButtonStyle(const char* normal, const char* hover, const char* pressed,
                    const char* disabled) {
    // The border-image stretches each image over the whole button, so the geometry decides the
    // drawn size.
    const auto image = [](const char* name) {
        return QStringLiteral("border-image: url(%1);").arg(Resource(name));
    };
    QString style = QStringLiteral("QPushButton {\n  border: none;\n  background-color: "
                                   "transparent;\n  %1\n}\n"
                                   "QPushButton:hover { %2 }\n"
                                   "QPushButton:pressed { %3 }\n")
                        .arg(image(normal), image(hover), image(pressed));
    // A null `disabled` writes no disabled or flat rule; when given, the same image serves both
    // states.
    if (disabled != nullptr) {
        style += QStringLiteral("QPushButton:disabled { %1 }\nQPushButton:flat { %1 }\n")
                     .arg(image(disabled));
    }
    // A default button keeps its normal image instead of a default-button look.
    style += QStringLiteral("QPushButton:default { %1 }\n").arg(image(normal));
    return style;
}

QString BarStyle(const char* chunk) {
    // The slices 2 3 2 3 match the 2px and 3px borders, so the chunk's ends keep their size while
    // the middle stretches with the value.
    return QStringLiteral("QProgressBar {\n  border: none;\n  background-color: rgba(255, 255, "
                          "255, 0);\n}\n"
                          "QProgressBar::chunk {\n  border-image: url(%1) 2 3 2 3;\n"
                          "  border-top: 2px transparent;\n  border-bottom: 2px transparent;\n"
                          "  border-left: 3px transparent;\n  border-right: 3px transparent;\n}")
        .arg(Resource(chunk));
}

QString CheckBoxStyle() {
    const auto rule = [](const char* state, const char* name) {
        return QStringLiteral("QCheckBox::indicator%1 { image: url(%2); }\n")
            .arg(QString::fromLatin1(state), Resource(name));
    };
    // The indeterminate state borrows the unchecked hover and pressed images; cb_downspeed turns
    // tristate off anyway.
    return QStringLiteral("QCheckBox { spacing: 0px; }\n"
                          "QCheckBox::indicator { width: 20px; height: 20px; }\n") +
           rule(":unchecked", "chk_n.png") + rule(":unchecked:hover", "chk_o.png") +
           rule(":unchecked:pressed", "chk_d.png") + rule(":checked", "chk_c_n.png") +
           rule(":checked:hover", "chk_c_o.png") + rule(":checked:pressed", "chk_c_d.png") +
           rule(":indeterminate:hover", "chk_o.png") + rule(":indeterminate:pressed", "chk_d.png");
}

const QString kOperatorViewStyle =
    QStringLiteral("QTextEdit {\n  border: 1px solid gray;\n  border-radius: 3px;\n"
                   "  padding: 0 8px;\n  background: black;\n  color: rgb(0, 255, 0);\n"
                   "  selection-background-color: darkgray;\n}");

QString ImageStyle(const char* name) {
    return QStringLiteral("border: none;\nbackground-color: transparent;\nimage: url(%1);")
        .arg(Resource(name));
}

// A point size of 0 or less keeps the default size, which is how fontB is made.
QFont FormFont(int pointSize) {
    QFont font;
    font.setFamilies({QString::fromUtf8(kFontFamily)});
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, const QFont& font,
                  Qt::Alignment alignment, const QString& style) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setStyleSheet(style);
    label->setLineWidth(0);
    label->setAlignment(alignment);
    return label;
}

// The status line labels show their text as given and take no mouse.
void MakePlain(QLabel* label) {
    // Plain text stops any '<' in a message from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const QString& style) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setStyleSheet(style);
    return button;
}

QTextEdit* MakeOperatorView(QWidget* parent, const char* name, QRect geometry) {
    auto* view = new QTextEdit(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setGeometry(geometry);
    view->setStyleSheet(kOperatorViewStyle);
    // These views are read-only; the three made here sit at x = -1000, outside the window.
    view->setReadOnly(true);
    return view;
}

QWidget* MakeDivider(QWidget* parent, const char* name, QRect geometry) {
    auto* divider = new QWidget(parent);
    divider->setObjectName(QString::fromLatin1(name));
    divider->setGeometry(geometry);
    // A plain QWidget paints its style-sheet border-image only with WA_StyledBackground set;
    // without it the divider would be blank.
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("border-image: url(%1);").arg(Resource("div.png")));
    return divider;
}

QProgressBar* MakeBar(QWidget* parent, const char* name, QRect geometry, const char* chunk) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setGeometry(geometry);
    bar->setStyleSheet(BarStyle(chunk));
    bar->setValue(0);
    // The bars show no text; the percent labels beside them carry the numbers.
    bar->setTextVisible(false);
    return bar;
}

} // namespace

void ovlauncherClass::setupUi(QMainWindow* window) {
    // An object name the caller already set is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("ovlauncherClass"));
    // The window size matches the frame's geometry, so the picture covers the window exactly.
    window->resize(783, 557);
    window->setWindowIcon(QIcon(Resource("Tavro2.ico")));
    window->setStyleSheet(QString());

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Both rules are commented out, so the central widget paints no background and the frame
    // supplies it.
    centralWidget->setStyleSheet(
        QStringLiteral("/*background-image: url(:/ovlauncher/Resources/launcher_bg.png);*/\n"
                       "/*background-image: url(:/ovlauncher/Resources/launcher_frame.png);*/"));

    const QFont fontA = FormFont(8);
    const QFont fontB = FormFont(0);
    const QFont fontC = FormFont(9);
    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    bt_start = MakeButton(
        centralWidget, "bt_start", {654, 428, 111, 113},
        ButtonStyle("Start_BTN_N.png", "Start_BTN_O.png", "Start_BTN_D.png", "Start_BTN_Dis.png"));
    // The start and setup buttons begin disabled, and the start button shows an open-hand cursor.
    bt_start->setEnabled(false);
    bt_start->setCursor(Qt::OpenHandCursor);
    lb_totalrate =
        MakeLabel(centralWidget, "lb_totalrate", {586, 507, 41, 21}, fontA, right, kCaptionColour);
    lb_speed =
        MakeLabel(centralWidget, "lb_speed", {10, 530, 102, 14}, fontA, right, kTransparentText);
    lb_downloadrate = MakeLabel(centralWidget, "lb_downloadrate", {596, 490, 31, 20}, fontA, right,
                                kCaptionColour);
    lb_count =
        MakeLabel(centralWidget, "lb_count", {419, 467, 208, 16}, fontA, right, kCaptionColour);
    lb_prg1 = MakeLabel(centralWidget, "lb_prg1", {19, 488, 70, 15}, fontB, left, kCaptionColour);
    lb_static2 =
        MakeLabel(centralWidget, "lb_static2", {19, 505, 70, 15}, fontC, left, kCaptionColour);
    // Each label's shadow sits one pixel lower, for example lb_msg at y 467 and lb_msg_shadow at y
    // 468.
    lb_msg = MakeLabel(centralWidget, "lb_msg", {19, 467, 500, 14}, fontC, left, kMessageColour);
    MakePlain(lb_msg);
    bt_close = MakeButton(centralWidget, "bt_close", {741, -5, 28, 26},
                          ButtonStyle("x_BTN_N.jpg", "x_BTN_O.jpg", "x_BTN_D.jpg", nullptr));
    bt_filecheck =
        MakeButton(centralWidget, "bt_filecheck", {542, 534, 46, 15},
                   ButtonStyle("Check_BTN_N.png", "Check_BTN_O.png", "Check_BTN_D.png", nullptr));
    pb_download =
        MakeBar(centralWidget, "pb_download", {77, 491, 515, 7}, "ProgressBar_Current2.jpg");
    pb_total = MakeBar(centralWidget, "pb_total", {77, 508, 515, 7}, "ProgressBar_total.jpg");
    cb_dummyop = new QCheckBox(centralWidget);
    cb_dummyop->setObjectName(QStringLiteral("cb_dummyop"));
    cb_dummyop->setEnabled(true);
    // At x 900 the check box lies past the window's 783-pixel width, so it is out of view.
    cb_dummyop->setGeometry(900, 423, 161, 20);
    cb_dummyop->setStyleSheet(
        QStringLiteral("background-color: rgba(31, 31, 31, 255);\ncolor: rgb(151, 139, 113);"));
    textEditLogger = MakeOperatorView(centralWidget, "textEditLogger", {-1000, 0, 700, 450});
    // Unlike the installer's view, this one uses the ExternalLinksToDesktop policy.
    webView = new appkit::WebView(appkit::LinkPolicy::ExternalLinksToDesktop, centralWidget);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setGeometry(6, 35, 770, 413);
    lb_msg_shadow =
        MakeLabel(centralWidget, "lb_msg_shadow", {19, 468, 500, 14}, fontB, left, kShadowColour);
    MakePlain(lb_msg_shadow);
    lb_downloadrate_shadow = MakeLabel(centralWidget, "lb_downloadrate_shadow", {596, 491, 31, 20},
                                       fontA, right, kShadowColour);
    lb_totalrate_shadow = MakeLabel(centralWidget, "lb_totalrate_shadow", {586, 508, 41, 21}, fontA,
                                    right, kShadowColour);
    lb_static2_2 =
        MakeLabel(centralWidget, "lb_static2_2", {19, 506, 70, 15}, fontC, left, kShadowColour);
    lb_prg1_shadow =
        MakeLabel(centralWidget, "lb_prg1_shadow", {19, 489, 70, 15}, fontB, left, kShadowColour);
    bt_config =
        MakeButton(centralWidget, "bt_config", {607, 534, 46, 15},
                   ButtonStyle("Setup_BTN_N.png", "Setup_BTN_O.png", "Setup_BTN_D.png", nullptr));
    bt_config->setEnabled(false);
    lb_count_shadow = MakeLabel(centralWidget, "lb_count_shadow", {419, 468, 208, 16}, fontA, right,
                                kShadowColour);
    textEditLogger_2 = MakeOperatorView(centralWidget, "textEditLogger_2", {-1000, 0, 350, 450});
    bt_downspeed =
        MakeButton(centralWidget, "bt_downspeed", {478, 534, 46, 15},
                   ButtonStyle("Speed_BTN_N.png", "Speed_BTN_O.png", "Speed_BTN_D.png", nullptr));
    // The dividers fill the gaps between the footer buttons: div1 at x 533 between bt_downspeed
    // (ending at 524) and bt_filecheck (from 542), and div2 at x 597 between bt_filecheck (ending
    // at 588) and bt_config (from 607).
    div1 = MakeDivider(centralWidget, "div1", {533, 535, 1, 12});
    div2 = MakeDivider(centralWidget, "div2", {597, 535, 1, 12});
    cb_downspeed = new QCheckBox(centralWidget);
    cb_downspeed->setObjectName(QStringLiteral("cb_downspeed"));
    // The check box sits at x 458–478, just left of bt_downspeed, which toggles it.
    cb_downspeed->setGeometry(458, 532, 20, 15);
    cb_downspeed->setStyleSheet(CheckBoxStyle());
    cb_downspeed->setCheckable(true);
    cb_downspeed->setChecked(false);
    cb_downspeed->setTristate(false);
    // Drawn from the picture decoded while the application started, not
    // from a style sheet image, which would decode it here.
    frame = new PictureFrame(frame_picture::Take(), centralWidget);
    frame->setObjectName(QStringLiteral("frame"));
    // The frame spans the whole 783×557 window.
    frame->setGeometry(0, 0, 783, 557);
    frame->setContextMenuPolicy(Qt::NoContextMenu);
    frame->setStyleSheet(QStringLiteral("border: none;\nbackground-color: transparent;"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    img_vron_logo = new QFrame(centralWidget);
    img_vron_logo->setObjectName(QStringLiteral("img_vron_logo"));
    img_vron_logo->setGeometry(5, 529, 47, 23);
    img_vron_logo->setStyleSheet(ImageStyle("vorn_logo.png"));
    img_vron_logo->setFrameShape(QFrame::StyledPanel);
    img_vron_logo->setFrameShadow(QFrame::Sunken);
    peer_logger = MakeOperatorView(centralWidget, "peer_logger", {-1000, 0, 350, 450});
    lb_version =
        MakeLabel(centralWidget, "lb_version", {10, 13, 500, 14}, fontC, left, kMessageColour);
    MakePlain(lb_version);
    lb_version_shadow = MakeLabel(centralWidget, "lb_version_shadow", {10, 14, 500, 14}, fontB,
                                  left, kShadowColour);
    MakePlain(lb_version_shadow);
    // setCentralWidget makes the window own the central widget and, through it, every widget made
    // above.
    window->setCentralWidget(centralWidget);

    // Later ones lie above earlier ones; each label lies above its shadow.
    QWidget* const stacking[] = {webView,
                                 frame,
                                 bt_start,
                                 lb_speed,
                                 bt_close,
                                 bt_filecheck,
                                 pb_download,
                                 pb_total,
                                 cb_dummyop,
                                 lb_msg_shadow,
                                 lb_downloadrate_shadow,
                                 lb_totalrate_shadow,
                                 lb_static2_2,
                                 lb_prg1_shadow,
                                 bt_config,
                                 lb_count_shadow,
                                 lb_downloadrate,
                                 lb_prg1,
                                 lb_totalrate,
                                 lb_static2,
                                 lb_count,
                                 lb_msg,
                                 textEditLogger,
                                 textEditLogger_2,
                                 bt_downspeed,
                                 div1,
                                 div2,
                                 cb_downspeed,
                                 peer_logger,
                                 lb_version_shadow,
                                 lb_version};
    // Raising in list order leaves the last widget on top. The frame is made after most widgets
    // and would otherwise cover them; here only the web view lies beneath it.
    for (QWidget* widget : stacking)
        widget->raise();

    // The texts are set after every widget exists, since retranslateUi touches each of them.
    retranslateUi(window);
    // The check box toggles on press rather than click, so it flips as soon as the button goes
    // down.
    QObject::connect(bt_downspeed, &QPushButton::pressed, cb_downspeed, &QCheckBox::toggle);
    // This connects slots of the window named on_<object>_<signal> to the widgets with the object
    // names set above, so renaming a widget breaks that link.
    QMetaObject::connectSlotsByName(window);
}

void ovlauncherClass::retranslateUi(QMainWindow* window) {
    // Texts pass through the "ovlauncherClass" translation context and stay as written when no
    // translation is loaded.
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("ovlauncherClass", text, nullptr);
    };
    window->setWindowTitle(tr("TAVRO 2 Launcher"));
    bt_start->setText(QString());
    // Each shadow gets the same text as its label, so the pair lines up into one shadowed text.
    lb_totalrate->setText(tr("0%"));
    lb_speed->setText(tr("-"));
    lb_downloadrate->setText(tr("0%"));
    lb_count->setText(tr("-"));
    lb_prg1->setText(tr("다운로드"));
    lb_static2->setText(tr("진행상태"));
    lb_msg->setText(tr("-"));
    // The image buttons and the footer check box carry no text; their images are the whole face.
    bt_close->setText(QString());
    bt_filecheck->setText(QString());
    cb_dummyop->setText(tr("클라이언트 전용 모드"));
    lb_msg_shadow->setText(tr("-"));
    lb_downloadrate_shadow->setText(tr("0%"));
    lb_totalrate_shadow->setText(tr("0%"));
    lb_static2_2->setText(tr("진행상태"));
    lb_prg1_shadow->setText(tr("다운로드"));
    bt_config->setText(QString());
    lb_count_shadow->setText(tr("-"));
    bt_downspeed->setText(QString());
    cb_downspeed->setText(QString());
    lb_version->setText(QString());
    lb_version_shadow->setText(QString());
}
