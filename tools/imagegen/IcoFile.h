#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace imagegen {

// A Windows icon file holding each image as a 32-bit bitmap with alpha
// (sizes up to 256 pixels).
QByteArray IcoFileBytes(const QList<QImage>& images);

} // namespace imagegen
