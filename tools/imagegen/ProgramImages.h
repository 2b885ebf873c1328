#pragma once

#include "tools/imagegen/ImageWriter.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace imagegen {

// Every picture that the launcher form names, under "ovlauncher".
void AddLauncherImages(ImageWriter& writer);
// Every picture that the installer form names, under "ovinstaller".
void AddInstallerImages(ImageWriter& writer);
// The mini downloader's bitmaps and icons as (name, file bytes), also written
// as files under "fetchlet" for viewing.
QList<QPair<QString, QByteArray>> FetchletImages(ImageWriter& writer);

} // namespace imagegen
