/*
 * Generates the launcher's pictures: icon file and PNGs, the window frame with two progress tracks
 * and a rule, a thin divider, two progress-bar chunks, the round start button in four states, the
 * close button, three bottom-bar text buttons and the check box indicator ticked and unticked.
 * Each picture is painted by a local helper from the shared colours and drawing routines, then
 * AddLauncherImages hands it to the writer under a fixed file name in the ovlauncher folder; the
 * suffix chooses PNG or JPEG.
 */
#include "tools/imagegen/ProgramImages.h"
#include "tools/imagegen/SharedImages.h"

#include <QRadialGradient>

namespace imagegen {

using namespace colour;

namespace {

const QString kProgram = QStringLiteral("ovlauncher");

// The big round start button, 111 x 113.
QImage StartButton(ButtonState state) {
    QImage image = NewImage(QSize(111, 113), true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Horizontally centred in the 111-pixel width; vertically half a pixel below the middle of the
    // 113-pixel height.
    const QPointF centre(55.5, 57.0);
    const bool down = state == ButtonState::Down;
    // Socket: a dark ring that seats the button in the frame.
    QRadialGradient socket(centre, 54);
    socket.setColorAt(0.85, QColor(0, 0, 0, 200));
    socket.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(socket);
    p.drawEllipse(centre, 54, 54);
    // A translucent edge-coloured ring one pixel wide, radius 47 against the inset disc's 46,
    // outlines the seat.
    p.setBrush(QColor(kEdge.red(), kEdge.green(), kEdge.blue(), 160));
    p.drawEllipse(centre, 47, 47);
    p.setBrush(kInset);
    p.drawEllipse(centre, 46, 46);

    const Face face = AccentFace(state);
    // The gradient's centre sits up and left of the button's centre, 8 pixels up when pressed
    // instead of 16, so the pressed face looks lit less from above.
    QRadialGradient fill(centre + QPointF(-12, down ? -8 : -16), 70);
    fill.setColorAt(0, down ? face.top.darker(110) : face.top.lighter(112));
    fill.setColorAt(1, face.bottom);
    p.setBrush(fill);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    // Pressed, the face is one pixel smaller and drawn one pixel lower.
    const qreal r = down ? 41.5 : 42.5;
    p.drawEllipse(centre + QPointF(0, down ? 1 : 0), r, r);
    // No shine when pressed or disabled.
    if (state != ButtonState::Disabled && !down) {
        QLinearGradient shine(0, centre.y() - r, 0, centre.y());
        shine.setColorAt(0, QColor(255, 255, 255, 90));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(shine);
        // A half-height ellipse, inset 8 pixels at each side, over the upper half of the face.
        p.drawEllipse(QRectF(centre.x() - r + 8, centre.y() - r + 2, 2 * r - 16, r));
    }
    p.setFont(UiFont(19, true));
    // An 80 x 52 box centred on the button for the two text lines, moved a pixel down with the
    // pressed face.
    const QRectF text(centre.x() - 40, centre.y() - 26 + (down ? 1 : 0), 80, 52);
    p.setPen(QColor(0, 0, 0, state == ButtonState::Disabled ? 60 : 110));
    // A shadow copy 1.5 pixels lower goes first, fainter when disabled (alpha 60 instead of 110).
    p.drawText(text.translated(0, 1.5), Qt::AlignCenter, QStringLiteral("게임\n시작"));
    p.setPen(face.text);
    p.drawText(text, Qt::AlignCenter, QStringLiteral("게임\n시작"));
    return image;
}

// A small text button of the bottom bar, 46 x 15.
QImage BarButton(const QString& label, ButtonState state) {
    QImage image = NewImage(QSize(46, 15), true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor ink = kAccent;
    // Fully transparent for Normal and Disabled, so only the text shows.
    QColor fill(255, 255, 255, 0);
    switch (state) {
    case ButtonState::Normal:
        break;
    case ButtonState::Over:
        ink = QColor(255, 186, 1);
        fill = QColor(255, 255, 255, 26);
        break;
    case ButtonState::Down:
        ink = QColor(119, 107, 75);
        fill = QColor(0, 0, 0, 90);
        break;
    case ButtonState::Disabled:
        ink = QColor(100, 94, 86);
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(RoundedRect(QRectF(0.5, 0.5, 45, 14), 3));
    p.setFont(UiFont(11, true));
    p.setPen(QColor(0, 0, 0, 160));
    // A dark copy one pixel lower serves as the label's shadow.
    p.drawText(QRect(0, 1, 46, 15), Qt::AlignCenter, label);
    p.setPen(ink);
    p.drawText(QRect(0, 0, 46, 15), Qt::AlignCenter, label);
    return image;
}

// The 20 x 20 indicator of the speed check box.
QImage CheckIndicator(bool ticked, ButtonState state) {
    QImage image = NewImage(QSize(20, 20), true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel coordinates put the 1-pixel rim of the 11-pixel box on whole pixels.
    const QRectF box(4.5, 4.5, 11, 11);
    const QColor rim = state == ButtonState::Over   ? QColor(255, 186, 1)
                       : state == ButtonState::Down ? QColor(119, 107, 75)
                                                    : kMuted;
    p.setPen(QPen(rim, 1));
    p.setBrush(state == ButtonState::Down ? QColor(0, 0, 0, 200) : kInset);
    p.drawPath(RoundedRect(box, 2));
    if (ticked) {
        p.setPen(QPen(state == ButtonState::Down ? kAccentDeep : kAccent, 2.0, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath tick;
        // The tick runs down to (9.3, 12.5) and up to (13.5, 7.2), staying inside the box's 4.5 to
        // 15.5 span.
        tick.moveTo(7, 10);
        tick.lineTo(9.3, 12.5);
        tick.lineTo(13.5, 7.2);
        p.drawPath(tick);
    }
    return image;
}

QImage Frame() {
    QImage image =
        FrameBase(QSize(783, 557), 35, QRect(6, 35, 770, 413), 448, QStringLiteral("Launcher"));
    QPainter p(&image);
    DrawTrack(p, QRectF(77, 491, 515, 7));
    // A second 515-pixel track 17 pixels below the first.
    DrawTrack(p, QRectF(77, 508, 515, 7));
    // A quiet rule above the bottom bar.
    p.setPen(QColor(0, 0, 0, 150));
    p.drawLine(60, 526, 640, 526);
    p.setPen(QColor(255, 255, 255, 18));
    p.drawLine(60, 527, 640, 527);
    return image;
}

QImage Divider() {
    QImage image = NewImage(QSize(1, 12), true);
    for (int y = 0; y < 12; ++y) {
        // Alpha peaks in the middle and falls toward both ends: y 0 gives 60 + 120 * 0.5 / 6 = 70,
        // y 5 and 6 give 170, y 11 gives 70 again; the fractional result is truncated to int.
        const int alpha = 60 + 120 * (6 - qAbs(y - 5.5)) / 6;
        image.setPixelColor(0, y, QColor(kMuted.red(), kMuted.green(), kMuted.blue(), alpha));
    }
    return image;
}

} // namespace

void AddLauncherImages(ImageWriter& writer) {
    // The same icon set as the installer, largest size first.
    writer.AddIcon(kProgram, QStringLiteral("Tavro2.ico"),
                   {AppIcon(256), AppIcon(48), AppIcon(32), AppIcon(16)});
    writer.Add(kProgram, QStringLiteral("tavro2_icon_16.png"), AppIcon(16));
    writer.Add(kProgram, QStringLiteral("tavro2_icon_32.png"), AppIcon(32));
    writer.Add(kProgram, QStringLiteral("launcher_frame.png"), Frame());
    writer.Add(kProgram, QStringLiteral("div.png"), Divider());
    writer.Add(kProgram, QStringLiteral("vorn_logo.png"), PortalLogo());
    writer.Add(kProgram, QStringLiteral("ProgressBar_Current2.jpg"),
               BarChunk(QSize(7, 7), kAccentLight, kAccentDeep));
    // A second chunk in pale cream-to-tan colours instead of the accent pair.
    writer.Add(kProgram, QStringLiteral("ProgressBar_total.jpg"),
               BarChunk(QSize(7, 7), QColor(255, 236, 190), QColor(196, 160, 96)));

    // Only the start button gets a Disabled picture here; the other buttons have three states.
    writer.Add(kProgram, QStringLiteral("Start_BTN_N.png"), StartButton(ButtonState::Normal));
    writer.Add(kProgram, QStringLiteral("Start_BTN_O.png"), StartButton(ButtonState::Over));
    writer.Add(kProgram, QStringLiteral("Start_BTN_D.png"), StartButton(ButtonState::Down));
    writer.Add(kProgram, QStringLiteral("Start_BTN_Dis.png"), StartButton(ButtonState::Disabled));

    // The close button sits at y -5: its glyph is centred in the visible part.
    writer.Add(kProgram, QStringLiteral("x_BTN_N.jpg"),
               CaptionButton(QSize(28, 26), Glyph::Close, ButtonState::Normal, 15));
    writer.Add(kProgram, QStringLiteral("x_BTN_O.jpg"),
               CaptionButton(QSize(28, 26), Glyph::Close, ButtonState::Over, 15));
    writer.Add(kProgram, QStringLiteral("x_BTN_D.jpg"),
               CaptionButton(QSize(28, 26), Glyph::Close, ButtonState::Down, 15));

    const struct {
        const char* name;
        const char* label;
    } bar[] = {{"Check", "파일검사"}, {"Setup", "환경설정"}, {"Speed", "속도제한"}};
    // Each bottom-bar button gets <name>_BTN_N, _O and _D PNGs for Normal, Over and Down.
    for (const auto& button : bar) {
        const QString name = QString::fromLatin1(button.name);
        const QString label = QString::fromUtf8(button.label);
        writer.Add(kProgram, name + QStringLiteral("_BTN_N.png"),
                   BarButton(label, ButtonState::Normal));
        writer.Add(kProgram, name + QStringLiteral("_BTN_O.png"),
                   BarButton(label, ButtonState::Over));
        writer.Add(kProgram, name + QStringLiteral("_BTN_D.png"),
                   BarButton(label, ButtonState::Down));
    }

    // Unticked indicators are chk_*, ticked ones chk_c_*, each in Normal, Over and Down.
    writer.Add(kProgram, QStringLiteral("chk_n.png"), CheckIndicator(false, ButtonState::Normal));
    writer.Add(kProgram, QStringLiteral("chk_o.png"), CheckIndicator(false, ButtonState::Over));
    writer.Add(kProgram, QStringLiteral("chk_d.png"), CheckIndicator(false, ButtonState::Down));
    writer.Add(kProgram, QStringLiteral("chk_c_n.png"), CheckIndicator(true, ButtonState::Normal));
    writer.Add(kProgram, QStringLiteral("chk_c_o.png"), CheckIndicator(true, ButtonState::Over));
    writer.Add(kProgram, QStringLiteral("chk_c_d.png"), CheckIndicator(true, ButtonState::Down));
}

} // namespace imagegen
