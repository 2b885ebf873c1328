/*
 * Reads the program file's version by its absolute path and gives its text, or empty text.
 */
#include "worker/FileVersionText.h"

#include "platform/FileVersion.h"

QString GetFileVersionText(const QFileInfo& file) {
    const std::optional<platform::FileVersion> version =
        platform::ReadFileVersion(file.absoluteFilePath());
    return version ? version->toText() : QString();
}
