#pragma once

// The visual family of the three programs: a warm, dark frame, a flat panel,
// cream captions and an orange accent, with drawing helpers shared by every
// picture.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QString>

namespace imagegen {

namespace colour {
inline const QColor kTitle{28, 23, 18};       // title band of the frames
inline const QColor kFrameTop{40, 33, 26};    // body of the frames, top
inline const QColor kFrameBottom{30, 25, 20}; // body of the frames, bottom
inline const QColor kPanel{51, 41, 27}; // panel under texts (the mini downloader's text background)
inline const QColor kEdge{96, 80, 58};  // outline and highlights
inline const QColor kInset{16, 13, 10}; // grooves and tracks
inline const QColor kCream{255, 232, 188}; // captions
inline const QColor kMuted{164, 147, 131}; // secondary texts
inline const QColor kAccent{255, 109, 1};  // orange accent
inline const QColor kAccentLight{255, 160, 40};
inline const QColor kAccentDeep{190, 70, 0};
} // namespace colour

enum class ButtonState { Normal, Over, Down, Disabled };

// A transparent (alpha) or opaque image of `size` filled with `fill`.
QImage NewImage(QSize size, bool alpha, QColor fill = Qt::transparent);

// The Korean-capable sans family in pixel size `px`.
QFont UiFont(int px, bool bold = false);

// Lighter or darker by `percent` (> 100 lighter).
QColor Shade(const QColor& colour, int percent);

// Grey version of an image, dimmed (for disabled states).
QImage Disabled(const QImage& image);

QPainterPath RoundedRect(const QRectF& rect, qreal radius);

// A rounded button face with a vertical gradient from `top` to `bottom`, a
// fine outline and `label` centred in `textColour`.
void DrawButtonFace(QImage& image, const QRect& rect, const QColor& top, const QColor& bottom,
                    const QString& label, const QColor& textColour, int fontPx, bool pressed);

// The colours of a push button in one state: the accent family for the main
// button of a row, the quiet family for the others.
struct Face {
    QColor top, bottom, text;
};
Face AccentFace(ButtonState state);
Face QuietFace(ButtonState state);

} // namespace imagegen
