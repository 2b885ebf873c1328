/*
 * Generates the installer's pictures: its icon file and icon PNGs, the window frame with a
 * progress track, a folder field and a rule above the buttons, caption and push buttons in three
 * states, and three frames of a striped progress animation. Most pieces are saved as JPEG, so they
 * are painted on an opaque panel-coloured ground. AddInstallerImages hands each picture to the
 * writer under a fixed file name.
 */
#include "tools/imagegen/ProgramImages.h"
#include "tools/imagegen/SharedImages.h"

namespace imagegen {

using namespace colour;

namespace {

const QString kProgram = QStringLiteral("ovinstaller");
// The content rectangle passed to FrameBase ends here: 34 + 373 = 407.
constexpr int kPanelTop = 407;

QColor PanelColour() {
    // Ground for the JPEG buttons and animation frames, a shade darker than kPanel.
    return kPanel.darker(125);
}

QImage Frame() {
    QImage image = FrameBase(QSize(783, 557), 34, QRect(6, 34, 770, 373), kPanelTop,
                             QStringLiteral("Installer"));
    QPainter p(&image);
    DrawTrack(p, QRectF(77, 429, 649, 7));
    // The install folder field behind the path text.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(kInset);
    // Half-pixel coordinates put the field's 1-pixel outline on whole pixels; the faint white line
    // below lights its lower edge.
    p.drawPath(RoundedRect(QRectF(78.5, 471.5, 557, 21), 3));
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.drawLine(QPointF(81, 493.5), QPointF(633, 493.5));
    p.setRenderHint(QPainter::Antialiasing, false);
    // A quiet rule above the row of buttons.
    p.setPen(QColor(0, 0, 0, 150));
    // A dark line with a faint light one a pixel below reads as a recessed rule.
    p.drawLine(14, 503, 768, 503);
    p.setPen(QColor(255, 255, 255, 18));
    p.drawLine(14, 504, 768, 504);
    return image;
}

QImage PushButton(const QString& label, bool accent, ButtonState state) {
    // Pixels the face leaves uncovered keep the panel colour, since the JPEG it is saved as holds
    // no transparency.
    QImage image = NewImage(QSize(109, 34), false, PanelColour());
    const Face face = accent ? AccentFace(state) : QuietFace(state);
    DrawButtonFace(image, QRect(0, 0, 109, 34), face.top, face.bottom, label, face.text, 14,
                   state == ButtonState::Down);
    return image;
}

// One frame of the "working" animation under the progress bar, 653 x 11:
// slanted stripes that move along by a third of their period per frame.
QImage ProgressAnimation(int frame) {
    QImage image = NewImage(QSize(653, 11), false, PanelColour());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kInset);
    p.drawPath(RoundedRect(QRectF(0.5, 0.5, 652, 10), 4));
    // The stripes are clipped half a pixel inside the trough so they never cover its edge.
    p.setClipPath(RoundedRect(QRectF(1, 1, 651, 9), 3.5));
    const int period = 18;
    // With period 18 the stripes move 0, 6 and 12 pixels; a fourth step would be 18, a whole
    // period, matching frame 0, so the three frames loop without a jump.
    const int shift = frame * period / 3;
    p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 42));
    // Starting a period left of 0 and running a period past the width leaves no gap at either end
    // after the shift.
    for (int x = -period + shift; x < 653 + period; x += period) {
        QPolygonF stripe;
        // A parallelogram 8 pixels wide whose top is 8 pixels right of its bottom.
        stripe << QPointF(x, 11) << QPointF(x + 8, 11) << QPointF(x + 16, 0) << QPointF(x + 8, 0);
        p.drawPolygon(stripe);
    }
    return image;
}

} // namespace

void AddInstallerImages(ImageWriter& writer) {
    // The icon file lists its sizes from largest to smallest.
    writer.AddIcon(kProgram, QStringLiteral("Tavro2.ico"),
                   {AppIcon(256), AppIcon(48), AppIcon(32), AppIcon(16)});
    writer.Add(kProgram, QStringLiteral("tavro2_icon_16.png"), AppIcon(16));
    writer.Add(kProgram, QStringLiteral("tavro2_icon_32.png"), AppIcon(32));
    writer.Add(kProgram, QStringLiteral("downloader_frame.png"), Frame());
    writer.Add(kProgram, QStringLiteral("vorn_logo.png"), PortalLogo());
    writer.Add(kProgram, QStringLiteral("ProgressBar_Current2.jpg"),
               BarChunk(QSize(7, 7), kAccentLight, kAccentDeep));

    const struct {
        const char* normal;
        const char* over;
        const char* down;
    } caption[] = {{"mbt_normal.jpg", "mbt_over.jpg", "mbt_down.jpg"},
                   {"cbt_normal.jpg", "cbt_over.jpg", "cbt_down.jpg"}};
    // Row 0 gives the 30 x 17 minimise button, row 1 the 28 x 17 close button.
    for (int i = 0; i < 2; ++i) {
        const QSize size = i == 0 ? QSize(30, 17) : QSize(28, 17);
        const Glyph glyph = i == 0 ? Glyph::Minimise : Glyph::Close;
        writer.Add(kProgram, QString::fromLatin1(caption[i].normal),
                   CaptionButton(size, glyph, ButtonState::Normal, 8));
        writer.Add(kProgram, QString::fromLatin1(caption[i].over),
                   CaptionButton(size, glyph, ButtonState::Over, 8));
        writer.Add(kProgram, QString::fromLatin1(caption[i].down),
                   CaptionButton(size, glyph, ButtonState::Down, 8));
    }

    const struct {
        const char* name;
        const char* label;
        bool accent;
    } buttons[] = {// Only ever seen on bt_continue: StartPatch hides bt_install
                   // before the window is painted.
                   {"install", "설치 계속", true},
                   {"pause", "일시정지", false},
                   {"startbt", "게임시작", true},
                   {"closebt", "닫기", false},
                   {"cancel", "취소", false}};
    for (const auto& button : buttons) {
        const QString name = QString::fromLatin1(button.name);
        const QString label = QString::fromUtf8(button.label);
        // Each push button gets _n, _o and _d JPEGs for the Normal, Over and Down states.
        writer.Add(kProgram, name + QStringLiteral("_n.jpg"),
                   PushButton(label, button.accent, ButtonState::Normal));
        writer.Add(kProgram, name + QStringLiteral("_o.jpg"),
                   PushButton(label, button.accent, ButtonState::Over));
        writer.Add(kProgram, name + QStringLiteral("_d.jpg"),
                   PushButton(label, button.accent, ButtonState::Down));
    }

    // Files are numbered from 1: prg_ani_1.jpg to prg_ani_3.jpg.
    for (int frame = 0; frame < 3; ++frame)
        writer.Add(kProgram, QStringLiteral("prg_ani_%1.jpg").arg(frame + 1),
                   ProgressAnimation(frame));
}

} // namespace imagegen
