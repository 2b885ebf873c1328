/*
 * Copies one packed file out of a mounted pak into a locked target through the caller's buffer,
 * reporting each block and turning each failure into a reason text.
 */
#include "worker/PakFileCopy.h"

#include "worker/FileLock.h"
#include "worker/PackedFile.h"

#include <QFile>

#include <algorithm>

namespace pakcopy {

namespace {

// Sets the reason only when the caller passed one, and always returns false so each failure is a
// single return statement.
bool Fail(QString* reason, const QString& text) {
    if (reason != nullptr)
        *reason = text;
    return false;
}

} // namespace

bool CopyFileOutOfPak(const QString& source, const QString& target, std::span<char> buffer,
                      QString* reason, const BlockDone& blockDone) {
    PackedFile packed(source);
    if (!packed.IsOpen())
        return Fail(reason, QStringLiteral("\"%1\" is in no mounted pak").arg(source));
    const quint64 size = packed.Size();

    QFile out(target);
    if (!filelock::OpenForWriting(out, reason))
        return false;

    // A zero-size packed file skips the loop and leaves an empty target.
    for (quint64 copied = 0; copied < size;) {
        // Each read asks for the smaller of what is left and the buffer: with a 64 KiB buffer, a
        // 100 KiB file is asked for as 64 KiB, then 36 KiB.
        const std::size_t want =
            static_cast<std::size_t>(std::min<quint64>(size - copied, buffer.size()));
        const std::size_t got = packed.Read(buffer.data(), want);
        // A file that fits the buffer comes in one read; a larger one may come
        // in shorter pieces, but never in none.
        if (got == 0 || got > want || (size <= buffer.size() && got != want))
            return Fail(reason, QStringLiteral("\"%1\" reads short").arg(source));
        if (out.write(buffer.data(), static_cast<qint64>(got)) != static_cast<qint64>(got))
            return Fail(
                reason,
                QStringLiteral("\"%1\" is written short: %2").arg(target, out.errorString()));
        copied += got;
        if (blockDone)
            blockDone(copied, size);
    }
    // Both flush and close are checked, because a write error may only show once buffered data
    // reaches the disk.
    if (!out.flush())
        return Fail(reason,
                    QStringLiteral("\"%1\" is written short: %2").arg(target, out.errorString()));
    out.close();
    if (out.error() != QFileDevice::NoError)
        return Fail(reason,
                    QStringLiteral("\"%1\" is written short: %2").arg(target, out.errorString()));
    return true;
}

} // namespace pakcopy
