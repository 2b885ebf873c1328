/*
 * Fetches files over HTTP for the worker thread and checks them against CRC-32 values, reporting
 * progress through the worker's signals. CheckFileCrc reads a file in chunks through the worker's
 * read buffer and compares its zlib CRC. DownloadHttpFile calls it first to skip a file that is
 * already right, then resumes a partial file whose tail records the same CRC. It then polls an
 * HTTPDownloader every 100 ms and checks the finished file again. Failures raise StepError, which
 * DownloadHttpFile logs and turns into false; an abort returns false with no error line.
 */
#include "worker/LauncherThread.h"

#include "platform/LauncherFileListBound.h"
#include "transfer/HTTPDownloader.h"
#include "worker/FileLock.h"
#include "worker/MessageTable.h"
#include "worker/StepError.h"
#include "worker/TransferTexts.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

#include <climits>
#include <memory>

namespace {

// Attempts that transient failures may use up. Waits on another program and the refetch after a
// CRC mismatch do not count against them.
constexpr int kAttempts = 3;
// Serves both as the interval for polling the downloader's state and as the pause before each new
// attempt.
constexpr unsigned long kPollMs = 100;

// The (int, int) progress signals carry 32-bit counts: larger sizes are scaled
// down together so the ratio stays.
std::pair<int, int> SignalCounts(qint64 done, qint64 total) {
    // Halving both until each fits keeps their ratio. For example, a total of 6442450944 with
    // 3221225472 done becomes 1610612736 and 805306368 after two shifts, which still shows half
    // done.
    while (total > INT_MAX || done > INT_MAX) {
        done >>= 1;
        total >>= 1;
    }
    return {static_cast<int>(done), static_cast<int>(total)};
}

// How one download attempt ended: finished, a transient failure worth another attempt, the file
// held by another program, or cancelled by the player.
enum class AttemptEnd { Done, Retry, InUse, Aborted };

} // namespace

// Returns true when the whole file's CRC-32 equals crc, and false when it differs or when the
// worker is aborted mid-read. Open and share failures throw StepError instead, so callers test
// IsAborted after a false result.
bool LauncherThread::CheckFileCrc(const QString& path, quint32 crc) {
    const QFileInfo info(path);
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        throw StepError(QStringLiteral("QFile::open \"%1\" failed.").arg(info.absoluteFilePath()));
    // A file that another program is writing just now is neither right nor wrong.
    if (!filelock::ShareForReading(file))
        throw StepError(
            QStringLiteral("\"%1\" is in use by another program.").arg(info.absoluteFilePath()));

    const qint64 size = file.size();
    // The count starts at 0, so only the total needs the scaling that the later updates get.
    auto [zero, total] = SignalCounts(0, size);
    emit SigMessageLabel(QStringLiteral("%1 %2").arg(info.fileName(), GetMessageText(15)));
    emit SigCountText(zero, total);
    emit SigDownloadProgress(zero, total);
    emit SigDownloadLabel(GetMessageText(16));
    emit SigBps(QString());

    const std::span<char> buffer = ReadBuffer();
    // This is zlib's initial CRC value. Each chunk extends it, so the file is never held in memory
    // whole.
    uLong value = crc32(0L, Z_NULL, 0);
    qint64 done = 0;
    for (;;) {
        // Checked before every chunk, so a large file can be left quickly.
        if (IsAborted())
            return false;
        const qint64 read = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (read < 0)
            throw StepError(
                QStringLiteral("QFile::read \"%1\" failed.").arg(info.absoluteFilePath()));
        if (read == 0)
            break;
        value = crc32(value, reinterpret_cast<const Bytef*>(buffer.data()),
                      static_cast<uInt>(read));
        done += read;
        const auto [count, max] = SignalCounts(done, size);
        emit SigCountText(count, max);
        emit SigDownloadProgress(count, max);
    }
    return static_cast<quint32>(value) == crc;
}

bool LauncherThread::DownloadLauncherFileList(const QString& infoServer, const QFileInfo& file) {
    // The list is fetched with CRC 0, so it is never skipped as already present and never checked
    // afterwards. Its size is capped at the platform bound.
    return DownloadHttpFile(QUrl(infoServer + QStringLiteral("minilauncher.lst")), file, 0,
                            static_cast<quint32>(platform::kMaxLauncherFileListBytes));
}

bool LauncherThread::DownloadHttpFile(const QUrl& url, const QFileInfo& file, quint32 crc,
                                      std::optional<quint32> maxBytes) {
    const QString path = file.absoluteFilePath();
    const QString name = file.fileName();
    LogF("[http dn] (url) %s", url.toString().toUtf8().constData());
    LogF("[http dn] (filepath) %s", path.toUtf8().constData());

    emit SigMessageLabel(QStringLiteral("%1 %2").arg(name, GetMessageText(9)));
    emit SigDownloadLabel(GetMessageText(11));
    SetCountProgress(0.0f);
    emit SigDownloadProgress(0.0f);

    // Every StepError raised below, including those from CheckFileCrc, is logged by the catch at
    // the end and becomes a false return.
    try {
        if (!QDir().mkpath(file.absolutePath()))
            throw StepError(QStringLiteral("!util::mkDirEx"));

        // A file already on disk with the expected CRC is kept as it is. With crc 0 nothing counts
        // as correct, so such a file is always fetched again.
        if (QFile::exists(path) && crc != 0 && CheckFileCrc(path, crc))
            return true;
        if (IsAborted())
            return false;

        // A cut-off download of the same content goes on where it stopped.
        qint64 offset = 0;
        const qint64 size = QFileInfo(path).size();
        // Only a file longer than its tail can hold data before the tail. The tail is the last
        // ResumeTail::kSize bytes, and its first eight bytes are read here as two 4-byte pieces.
        if (QFile::exists(path) && crc != 0 && size > static_cast<qint64>(ResumeTail::kSize)) {
            QFile partial(path);
            if (!partial.open(QIODevice::ReadOnly))
                throw StepError(QStringLiteral("!QFile::open()"));
            if (!partial.seek(size - static_cast<qint64>(ResumeTail::kSize)))
                throw StepError(QStringLiteral("!QFile::seek()"));
            ResumeTail::Bytes bytes{};
            if (partial.read(reinterpret_cast<char*>(bytes.data()), 4) != 4 ||
                partial.read(reinterpret_cast<char*>(bytes.data()) + 4, 4) != 4)
                throw StepError(QStringLiteral("QByteArray::read() != 4"));
            const std::optional<ResumeTail> tail = ResumeTail::FromBytes(bytes);
            // A tail made for another CRC belongs to other content, so the offset stays 0. When
            // the CRC matches, the download continues from the byte where the tail begins.
            if (tail && tail->Crc() == crc)
                offset = size - static_cast<qint64>(ResumeTail::kSize);
        }
        // The downloader takes 32-bit offsets; a longer partial file starts over.
        if (offset > INT_MAX)
            offset = 0;

        // The tail for the expected CRC goes to the downloader with each attempt.
        const ResumeTail tail = ResumeTail::ForCrc(crc);
        const std::string urlText = url.toString(QUrl::FullyEncoded).toStdString();
        const std::string pathText = path.toLocal8Bit().toStdString();
        // Set after the first finished download whose CRC is wrong. A second mismatch ends the
        // download with an error.
        bool checkedOnce = false;
        QString lastErrorText;

        // Only Retry endings use up an attempt. InUse undoes its increment, and a CRC mismatch
        // sets the counter back so it is 0 again after the loop's increment.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (attempt > 0)
                QThread::msleep(kPollMs);
            AttemptEnd end = AttemptEnd::Retry;
            {
                // A fresh downloader is made for each attempt and destroyed when the block ends,
                // before its outcome is acted on.
                auto downloader = std::make_unique<HTTPDownloader>();
                downloader->Start(urlText, pathText, static_cast<std::int32_t>(offset), tail,
                                  maxBytes);
                for (;;) {
                    QThread::msleep(kPollMs);
                    const HTTPDownloader::State state = downloader->GetState();
                    // Progress is also shown for Done, so the final counts reach the display
                    // before the loop ends.
                    if (state == HTTPDownloader::Running || state == HTTPDownloader::Done) {
                        const auto [count, max] = SignalCounts(downloader->GetDownloadedSize(),
                                                               downloader->GetTotalSize());
                        emit SigCountText(count, max);
                        emit SigDownloadProgress(count, max);
                        emit SigBps(static_cast<qint64>(downloader->GetBps()));
                        QString remaining =
                            RemainTimeText(static_cast<int>(downloader->GetRemainSeconds()));
                        if (!remaining.isEmpty())
                            remaining = QStringLiteral("| ") + GetMessageText(24) +
                                        QStringLiteral(" : ") + remaining;
                        emit SigMessageLabel(QStringLiteral("%1 %2 %3")
                                                 .arg(name, GetMessageText(10), remaining));
                        if (state == HTTPDownloader::Done) {
                            emit SigBps(QString());
                            end = AttemptEnd::Done;
                            break;
                        }
                    } else if (state == HTTPDownloader::Failed) {
                        const quint32 lastError = downloader->GetLastError();
                        lastErrorText = QString::fromStdString(downloader->GetErrorText());
                        // A sharing violation while the length is queried leads to a question for
                        // the player instead of a counted attempt.
                        if (lastError == HTTPDownloader::kSharingViolation &&
                            downloader->GetErrorCode() == QueryLengthFailed) {
                            end = AttemptEnd::InUse;
                            break;
                        }
                        // Only these two error codes lead to another attempt, and the second one
                        // only when reading failed. Every other failure throws its text at once.
                        if (lastError == 12002 ||
                            (downloader->GetErrorCode() == ReadFailed && lastError == 12031))
                            break; // retry
                        throw StepError(lastErrorText);
                    }
                    // Polled after each state check. Cancel is called before the downloader is
                    // destroyed.
                    if (IsAborted()) {
                        downloader->Cancel();
                        end = AttemptEnd::Aborted;
                        break;
                    }
                }
            } // the downloader's thread has ended here
            if (end == AttemptEnd::Aborted)
                return false;
            if (end == AttemptEnd::InUse) {
                // Another program holds the file, which kept its bytes: the
                // player may close it and try again, as often as needed.
                AskRetryWhileInUse(path);
                --attempt;
                continue;
            }
            // lastErrorText keeps the failed attempt's text, so the throw after the loop reports
            // the last failure.
            if (end == AttemptEnd::Retry)
                continue;

            // A file whose content is known is checked: a wrong copy is fetched
            // once more from its start, then given up.
            if (crc != 0 && !CheckFileCrc(path, crc)) {
                if (IsAborted())
                    return false;
                if (checkedOnce)
                    throw StepError(QStringLiteral("CRC of \"%1\" differs from the list.").arg(path));
                checkedOnce = true;
                // The refetch starts from byte 0 with all attempts available again.
                offset = 0;
                attempt = -1;
                continue;
            }
            emit SigMessageLabel(QStringLiteral("%1 %2").arg(name, GetMessageText(12)));
            emit SigDownloadProgress(1.0f);
            SetCountProgress(1.0f);
            return true;
        }
        // Reached only when every counted attempt ended in Retry.
        throw StepError(lastErrorText);
    } catch (const StepError& error) {
        ErrorF("[http err] - %s", error.what());
        return false;
    }
}
