#pragma once

#include <QString>

namespace appkit::test {

// Copies the pages of tools/pages/site (the advertising page "ad/event.html"
// and the installer page "tavro2/launcher/downloader/downloader.html") into
// `root`, a folder that tools/publisher serves. False when a copy failed.
bool CopyPagesInto(const QString& root);

} // namespace appkit::test
