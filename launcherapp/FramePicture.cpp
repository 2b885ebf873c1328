/*
 * Decodes the frame picture once. Prefetch starts a std::async decode, and Take collects its
 * result or decodes on the spot; g_mutex guards the one pending future.
 */
#include "launcherapp/FramePicture.h"

#include "tools/imagegen/Images.h"

#include <QDebug>

#include <future>
#include <mutex>
#include <optional>

namespace frame_picture {
namespace {

QImage Decode() {
    QImage picture(QString::fromLatin1(kPath));
    if (picture.isNull()) {
        qWarning() << "the frame picture" << kPath << "cannot be read";
        return picture;
    }
    // A picture that cannot be read is returned null without conversion.
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::mutex g_mutex;
std::optional<std::future<QImage>> g_pending;

} // namespace

void Prefetch() {
    TavroInitLauncherImages();
    const std::lock_guard<std::mutex> lock(g_mutex);
    // A second Prefetch while a decode is pending starts nothing new.
    if (g_pending)
        return;
    g_pending = std::async(std::launch::async, &Decode);
}

QImage Take() {
    std::optional<std::future<QImage>> pending;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        // The swap leaves g_pending empty, so get() waits outside the lock, and a second Take
        // decodes again on the caller's thread.
        pending.swap(g_pending);
    }
    if (pending)
        return pending->get();
    TavroInitLauncherImages();
    return Decode();
}

} // namespace frame_picture
