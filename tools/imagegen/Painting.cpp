/*
 * Small drawing helpers shared by the image generator: blank images, the UI font, colour shading,
 * greyed copies, rounded paths and a gradient push-button face. DrawButtonFace paints onto the
 * caller's image with its own QPainter. The colours it is given come from AccentFace or QuietFace,
 * which map each ButtonState to a top, a bottom and a text colour.
 */
#include "tools/imagegen/Painting.h"

#include <QLinearGradient>
#include <QPainter>

namespace imagegen {

QImage NewImage(QSize size, bool alpha, QColor fill) {
    // Only the alpha variant keeps transparency; in RGB32 the fill's alpha is dropped, so a
    // transparent fill yields an opaque image.
    QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

QFont UiFont(int px, bool bold) {
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(px);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QColor Shade(const QColor& colour, int percent) {
    // At 100 or more the percent goes straight to lighter; below 100 it is inverted into darker's
    // factor, e.g. 80 becomes darker(125), which divides the brightness by 1.25 and so leaves 80%
    // of it.
    return percent >= 100 ? colour.lighter(percent) : colour.darker(10000 / percent);
}

QImage Disabled(const QImage& image) {
    // Straight (non-premultiplied) ARGB32 makes every pixel a plain QRgb whose colour channels can
    // be rewritten without touching alpha.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // Compresses grey into 20..173 (0 gives 20, 255 gives 153 + 20), so a disabled image
            // never reaches full black or white.
            const int g = qGray(line[x]) * 3 / 5 + 20;
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    // Returns in the caller's original format, so the grey copy drops in wherever the source image
    // was used.
    return grey.convertToFormat(image.format());
}

QPainterPath RoundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void DrawButtonFace(QImage& image, const QRect& rect, const QColor& top, const QColor& bottom,
                    const QString& label, const QColor& textColour, int fontPx, bool pressed) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The half-pixel inset centres the 1-pixel outline on whole pixels, keeping it sharp under
    // antialiasing.
    const QRectF face = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // The corner radius is capped at half the height, e.g. an 8-pixel-high button gets radius 4
    // instead of 5.
    const qreal radius = qMin<qreal>(5.0, rect.height() / 2.0);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    // Pressing swaps the gradient ends, so the face looks sunk rather than raised.
    fill.setColorAt(0, pressed ? bottom : top);
    fill.setColorAt(1, pressed ? top : bottom);
    p.setPen(QPen(QColor(0, 0, 0, 170), 1));
    p.setBrush(fill);
    p.drawPath(RoundedRect(face, radius));
    // A fine light line under the top edge gives the face its depth.
    if (!pressed) {
        // The highlight stops `radius` short of each side so it does not cross the rounded
        // corners.
        p.setPen(QPen(QColor(255, 255, 255, 50), 1));
        p.drawLine(QPointF(face.left() + radius, face.top() + 1),
                   QPointF(face.right() - radius, face.top() + 1));
    }
    if (!label.isEmpty()) {
        p.setFont(UiFont(fontPx, true));
        // The label follows the pressed face one pixel right and down.
        const QRect textRect = rect.translated(pressed ? 1 : 0, pressed ? 1 : 0);
        p.setPen(QColor(0, 0, 0, 120));
        // A translucent dark copy one pixel lower is drawn first as a shadow, then the label goes
        // on top.
        p.drawText(textRect.translated(0, 1), Qt::AlignCenter, label);
        p.setPen(textColour);
        p.drawText(textRect, Qt::AlignCenter, label);
    }
}

// Disabled breaks out of the switch and takes the grey colours after it, which also catch any
// value outside the four cases.
Face AccentFace(ButtonState state) {
    using namespace colour;
    switch (state) {
    case ButtonState::Normal:
        return {kAccentLight, kAccentDeep, QColor(255, 248, 232)};
    case ButtonState::Over:
        return {QColor(255, 190, 80), QColor(230, 100, 10), Qt::white};
    case ButtonState::Down:
        return {QColor(220, 120, 20), QColor(150, 55, 0), QColor(255, 232, 200)};
    case ButtonState::Disabled:
        break;
    }
    return {QColor(110, 104, 98), QColor(72, 68, 64), QColor(160, 156, 150)};
}

// Same shape as AccentFace in a darker brown family; Disabled again falls through to the colours
// after the switch.
Face QuietFace(ButtonState state) {
    using namespace colour;
    switch (state) {
    case ButtonState::Normal:
        return {QColor(86, 72, 56), QColor(54, 45, 35), kCream};
    case ButtonState::Over:
        return {QColor(112, 94, 72), QColor(70, 58, 45), Qt::white};
    case ButtonState::Down:
        return {QColor(60, 50, 39), QColor(40, 33, 26), QColor(220, 200, 165)};
    case ButtonState::Disabled:
        break;
    }
    return {QColor(70, 68, 66), QColor(50, 48, 46), QColor(130, 128, 126)};
}

} // namespace imagegen
