#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

namespace appkit {

// Moves a frameless window while the left button drags it by its face. The
// window hands its mouse press, release and move events here (and still
// passes them on to its base class).
class WindowDrag {
public:
    void Press(const QMouseEvent& event);
    void Release(const QMouseEvent& event);
    void Move(QWidget& window, const QMouseEvent& event) const;

private:
    bool dragging_ = false;
    QPoint start_{0, 0};
};

} // namespace appkit
