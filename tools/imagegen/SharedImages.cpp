/*
 * Paints the images shared by the program frames: the program icon, the portal logo, progress-bar
 * chunks, the window frame around the web page and the caption buttons, plus a groove helper. Each
 * image function starts from NewImage, paints it with its own QPainter and returns it, taking
 * colours from the colour namespace and paths from RoundedRect. DrawTrack instead draws into a
 * painter the caller already holds, saving and restoring its state so it can be called in the
 * middle of other drawing.
 */
#include "tools/imagegen/SharedImages.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace imagegen {

using namespace colour;

QImage AppIcon(int size) {
    QImage image = NewImage(QSize(size, size), true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Below 32 pixels the inset drops to half a pixel and the outline is left out (see the pen
    // below), so a tiny icon is not swamped by its border; at 64 pixels the inset and the pen
    // width are both 2.
    const qreal inset = size >= 32 ? size / 32.0 : 0.5;
    const QRectF tile(inset, inset, size - 2 * inset, size - 2 * inset);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, kAccentLight);
    fill.setColorAt(1, kAccentDeep);
    p.setPen(size >= 32 ? QPen(QColor(60, 25, 0), size / 32.0) : Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(RoundedRect(tile, size * 0.22));
    // Large icons fit the two-letter mark at half the size; small ones carry one letter at 0.62,
    // e.g. 16 pixels gives qRound(9.92) = 10.
    QFont font = UiFont(qRound(size * (size >= 32 ? 0.5 : 0.62)), true);
    p.setFont(font);
    p.setPen(QColor(60, 25, 0, 140));
    const QString mark = size >= 32 ? QStringLiteral("T2") : QStringLiteral("T");
    // The shadow's offset grows with the icon: 16 pixels gives 0.5 + 0.5 = 1.0, 64 pixels gives
    // 2.5.
    p.drawText(tile.translated(0, size / 32.0 + 0.5), Qt::AlignCenter, mark);
    p.setPen(QColor(255, 250, 240));
    p.drawText(tile, Qt::AlignCenter, mark);
    return image;
}

QImage PortalLogo() {
    QImage image = NewImage(QSize(47, 23), true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The half-pixel origin centres the 1-pixel outline on whole pixels, and the 44 x 16 box
    // leaves room for it inside the 47 x 23 image.
    const QRectF box(1.5, 3.5, 44, 16);
    p.setPen(QPen(kMuted, 1));
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPath(RoundedRect(box, 4));
    p.setFont(UiFont(11, true));
    p.setPen(kCream);
    p.drawText(box.toRect(), Qt::AlignCenter, QStringLiteral("VORN"));
    return image;
}

QImage BarChunk(QSize size, const QColor& top, const QColor& bottom) {
    // The chunk fills every pixel, so it needs no alpha channel.
    QImage image = NewImage(size, false);
    QPainter p(&image);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(image.rect(), fill);
    p.setPen(top.lighter(130));
    // A lighter line along the top row acts as the chunk's highlight.
    p.drawLine(0, 0, size.width() - 1, 0);
    return image;
}

void DrawTrack(QPainter& p, const QRectF& rect) {
    // save and restore keep the caller's pen, brush and render hints intact.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = qMin<qreal>(3.0, rect.height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28)); // the lit lower lip
    // Three layers from largest to smallest: a faint light lip reaching half a pixel further down,
    // a dark ring one pixel out, then the groove itself; each layer covers most of the one before,
    // leaving only their edges visible.
    p.drawPath(RoundedRect(rect.adjusted(-1, -1, 1, 1.5), radius + 1));
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawPath(RoundedRect(rect.adjusted(-1, -1, 1, 1), radius + 1));
    p.setBrush(kInset);
    p.drawPath(RoundedRect(rect, radius));
    p.restore();
}

QImage FrameBase(QSize size, int titleHeight, const QRect& hole, int panelTop,
                 const QString& subtitle) {
    QImage image = NewImage(size, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF outer = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = 10;
    const QPainterPath shape = RoundedRect(outer, radius);

    // Clipping to the rounded shape leaves the four corners transparent while the fills below
    // cover the whole rectangle.
    p.setClipPath(shape);
    // The body gradient starts where the title band ends; the band itself is painted flat over its
    // top part on the next line.
    QLinearGradient body(0, titleHeight, 0, size.height());
    body.setColorAt(0, kFrameTop);
    body.setColorAt(1, kFrameBottom);
    p.fillRect(image.rect(), body);
    p.fillRect(QRect(0, 0, size.width(), titleHeight), kTitle);
    // The panel under the page: flat, with a soft light at its top edge.
    const QRect panel(0, panelTop, size.width(), size.height() - panelTop);
    p.fillRect(panel, kPanel.darker(125));
    // A 40-pixel glow fades from a faint warm tint to nothing below the panel's top edge.
    QLinearGradient glow(0, panelTop, 0, panelTop + 40);
    glow.setColorAt(0, QColor(255, 200, 140, 26));
    glow.setColorAt(1, QColor(255, 200, 140, 0));
    p.fillRect(QRect(0, panelTop, size.width(), 40), glow);
    // Clipping is switched off before the text and outline, because the outline strokes straddle
    // the shape's edge and a clip would cut away their outer half.
    p.setClipping(false);

    // The wordmark in the title band.
    p.setFont(UiFont(14, true));
    p.setPen(kAccent);
    // The baseline sits 6 pixels below the band's middle, e.g. a 30-pixel band gives 21.
    const int baseline = titleHeight / 2 + 6;
    p.drawText(QPoint(14, baseline), QStringLiteral("TAVRO"));
    // Measuring with a trailing space puts the "2" one space after the wordmark; the subtitle
    // starts a further 16 pixels on.
    const int markWidth = QFontMetrics(p.font()).horizontalAdvance(QStringLiteral("TAVRO "));
    p.setPen(kCream);
    p.drawText(QPoint(14 + markWidth, baseline), QStringLiteral("2"));
    p.setFont(UiFont(11));
    p.setPen(kMuted);
    p.drawText(QPoint(14 + markWidth + 16, baseline - 1), subtitle);

    // Outline: dark outside, lit inside.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 220), 1));
    p.drawPath(shape);
    p.setPen(QPen(QColor(kEdge.red(), kEdge.green(), kEdge.blue(), 150), 1));
    p.drawPath(RoundedRect(outer.adjusted(1, 1, -1, -1), radius - 1));

    // The page's window: cleared, with a dark rim.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(hole, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Antialiasing is off so that the rims land on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0, 0, 0, 230));
    // A 1-pixel drawRect covers one pixel more than the rectangle, so adjusted(-1, -1, 0, 0)
    // traces the ring just outside the hole, and the lit ring lies one pixel further out.
    p.drawRect(hole.adjusted(-1, -1, 0, 0));
    p.setPen(QColor(kEdge.red(), kEdge.green(), kEdge.blue(), 90));
    p.drawRect(hole.adjusted(-2, -2, 1, 1));
    return image;
}

QImage CaptionButton(QSize size, Glyph glyph, ButtonState state, int glyphCentreY) {
    // These defaults serve Normal, a muted glyph on the band colour; Disabled changes only the
    // ink.
    QColor background = kTitle;
    QColor ink = kMuted;
    switch (state) {
    case ButtonState::Normal:
        break;
    case ButtonState::Over:
        background = glyph == Glyph::Close ? QColor(200, 70, 20) : QColor(70, 58, 45);
        ink = Qt::white;
        break;
    case ButtonState::Down:
        background = glyph == Glyph::Close ? QColor(140, 45, 10) : QColor(20, 16, 12);
        ink = kCream;
        break;
    case ButtonState::Disabled:
        ink = QColor(90, 84, 78);
        break;
    }
    // The image starts in the band colour, so Normal and Disabled need no background of their own.
    QImage image = NewImage(size, false, kTitle);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Over and Down fill from the top down to twice the glyph's centre line, so the glyph sits in
    // the middle of the highlight.
    if (state == ButtonState::Over || state == ButtonState::Down)
        p.fillRect(QRect(0, 0, size.width(), glyphCentreY * 2), background);
    const qreal cx = size.width() / 2.0;
    // Down nudges the glyph half a pixel lower, as if pressed.
    const qreal cy = glyphCentreY + (state == ButtonState::Down ? 0.5 : 0.0);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    if (glyph == Glyph::Close) {
        const qreal r = 3.5;
        p.drawLine(QPointF(cx - r, cy - r), QPointF(cx + r, cy + r));
        p.drawLine(QPointF(cx - r, cy + r), QPointF(cx + r, cy - r));
    } else {
        // Minimise is an 8-pixel bar drawn 2.5 pixels below the centre line.
        p.drawLine(QPointF(cx - 4, cy + 2.5), QPointF(cx + 4, cy + 2.5));
    }
    return image;
}

} // namespace imagegen
