/*
 * Moves a window by a left-button drag. Press stores the cursor's position inside the window. Move
 * shifts the window by how far the cursor has gone from that point, so the grabbed spot stays
 * under the cursor.
 */
#include "appkit/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

namespace appkit {

void WindowDrag::Press(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) {
        start_ = event.position().toPoint();
        dragging_ = true;
    }
}

void WindowDrag::Release(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) {
        start_ = event.position().toPoint();
        dragging_ = false;
    }
}

void WindowDrag::Move(QWidget& window, const QMouseEvent& event) const {
    if ((event.buttons() & Qt::LeftButton) && dragging_)
        window.move(window.pos() + (event.position().toPoint() - start_));
}

} // namespace appkit
