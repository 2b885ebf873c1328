#pragma once

#include "tools/imagegen/Painting.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

namespace imagegen {

// The program icon: an orange tile with the "T2" mark, `size` pixels square.
QImage AppIcon(int size);

// The portal logo, 47 x 23.
QImage PortalLogo();

// A flat bar chunk for a progress bar's border image (cut 2, 3, 2, 3).
QImage BarChunk(QSize size, const QColor& top, const QColor& bottom);

// A window frame: rounded, translucent outside the corners, a title band of
// `titleHeight`, the body, a panel from `panelTop` down, and a clear hole
// where the web page shows through.
QImage FrameBase(QSize size, int titleHeight, const QRect& hole, int panelTop,
                 const QString& subtitle);

// A recessed groove, e.g. under a progress bar.
void DrawTrack(QPainter& p, const QRectF& rect);

enum class Glyph { Close, Minimise };

// A small caption button (minimise or close) on the title band's colour.
QImage CaptionButton(QSize size, Glyph glyph, ButtonState state, int glyphCentreY);

} // namespace imagegen
