#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace imagegen {

// C++ source defining fetchlet_images::<name> (tools/imagegen/FetchletImages.h)
// for each (name, file bytes) pair.
QByteArray ByteArraySource(const QList<QPair<QString, QByteArray>>& images);

} // namespace imagegen
