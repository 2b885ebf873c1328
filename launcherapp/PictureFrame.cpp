/*
 * Draws a pixmap, converted once at construction, centred in the frame's contents rect after the
 * frame's own painting. A picture larger than the area is scaled down keeping its aspect ratio; a
 * smaller one is never enlarged.
 */
#include "launcherapp/PictureFrame.h"

#include <QImage>
#include <QPainter>

PictureFrame::PictureFrame(const QImage& picture, QWidget* parent)
    : QFrame(parent), m_picture(QPixmap::fromImage(picture)) {}

void PictureFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    const QRect area = contentsRect();
    QSize size = m_picture.deviceIndependentSize().toSize();
    // Example: a 400x200 picture in a 200x200 area is scaled to 200x100.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(area.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, m_picture);
}
