#pragma once

#include <QFrame>
#include <QPixmap>

class QImage;

// A frame that draws a picture in its contents, centred, as a style sheet's
// "image" does, from a picture decoded beforehand.
class PictureFrame : public QFrame {
public:
    PictureFrame(const QImage& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap m_picture;
};
