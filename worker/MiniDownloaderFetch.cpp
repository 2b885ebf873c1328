/*
 * Fetches the mini downloader program and checks it against the CRC in the launcher file list. The
 * list is downloaded first, with a size cap, and its CRC is read. The program is then downloaded
 * into a temporary file in the same folder, and its CRC-32 must match the listed one. Only after
 * that is the file made executable and renamed to its final name. Each temporary file is removed
 * when the function returns, except the program's after a successful rename.
 */
#include "worker/MiniDownloaderFetch.h"

#include "platform/LauncherFileListBound.h"
#include "transfer/HTTPDownloader.h"
#include "worker/LauncherFileListReader.h"

#include <QFile>
#include <QTemporaryFile>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace {

// Fetches `url` into `path` and waits for the end, reading the state every
// few milliseconds. With `maxBytes`, a body of more bytes fails. Returns the
// downloader's error text, empty when done.
QString Download(const QString& url, const QString& path,
                 std::optional<std::uint32_t> maxBytes = std::nullopt) {
    // Returns only when the downloader reaches Done or Failed, polling its state every 5 ms on the
    // calling thread.
    HTTPDownloader download(
        HTTPDownloader::Options{.pauseBetweenBlocks = false, .tailOnCancel = false});
    download.Start(url.toStdString(), QFile::encodeName(path).toStdString(), 0,
                   ResumeTail::ForCrc(0), maxBytes);
    for (;;) {
        const HTTPDownloader::State state = download.GetState();
        if (state == HTTPDownloader::Done)
            return {};
        if (state == HTTPDownloader::Failed) {
            // When the downloader gives no error text, a generic text naming the URL is returned,
            // so a failure never looks like success.
            QString error = QString::fromLatin1(download.GetErrorText()).trimmed();
            return error.isEmpty() ? QStringLiteral("download of %1 failed").arg(url) : error;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<quint32> FileCrc(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Uses zlib's standard CRC-32, starting from its initial value and fed in 64 KiB blocks.
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray block;
    while (!(block = file.read(1 << 16)).isEmpty())
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()),
                    static_cast<uInt>(block.size()));
    // An empty read ends the loop both at end of file and on a read error, so the error is checked
    // once the loop is done.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return static_cast<quint32>(crc);
}

// Formats a CRC as eight uppercase hex digits, for example 0xabc as "00000ABC".
QString CrcText(quint32 crc) {
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

// A fresh temporary file in `folder` whose name starts with `prefix`; it is
// removed when the object goes away unless it was renamed into place.
std::unique_ptr<QTemporaryFile> TemporaryIn(const QDir& folder, const QString& prefix) {
    // QTemporaryFile replaces the XXXXXX with a unique part when the file is opened.
    auto file = std::make_unique<QTemporaryFile>(
        folder.absoluteFilePath(prefix + QStringLiteral(".XXXXXX.part")));
    // Opening creates the file on disk. Closing it again leaves the path in place for the
    // downloader to write to by name.
    if (!file->open())
        return nullptr;
    file->close();
    return file;
}

} // namespace

QString FetchMiniDownloader(const QDir& folder, const QString& infoServerUrl) {
    const QString programName = QString::fromLatin1(kMiniDownloaderFile);
    const QString listName = QString::fromLatin1(kLauncherFileList);

    const std::unique_ptr<QTemporaryFile> list = TemporaryIn(folder, listName);
    const std::unique_ptr<QTemporaryFile> program = TemporaryIn(folder, programName);
    if (!list || !program)
        return QStringLiteral("cannot create a temporary file in %1").arg(folder.absolutePath());

    // No larger than its reader reads.
    if (QString error = Download(infoServerUrl + listName, list->fileName(),
                                 static_cast<std::uint32_t>(platform::kMaxLauncherFileListBytes));
        !error.isEmpty())
        return error;
    quint32 listedCrc = 0;
    if (QString error = lists::ReadLauncherFileList(list->fileName(), listedCrc); !error.isEmpty())
        return QStringLiteral("\"%1\": %2").arg(listName, error);
    // A listed CRC of 0 is treated as no CRC, so the program is not downloaded at all.
    if (listedCrc == 0)
        return QStringLiteral("\"%1\" lists no CRC for \"%2\"").arg(listName, programName);

    if (QString error = Download(infoServerUrl + QString::fromLatin1(kMiniDownloaderServerFile),
                                 program->fileName());
        !error.isEmpty())
        return error;
    const std::optional<quint32> crc = FileCrc(program->fileName());
    if (!crc)
        return QStringLiteral("cannot read the downloaded \"%1\"").arg(programName);
    // The temporary program file is removed on this return, so a damaged download never reaches
    // the final name.
    if (*crc != listedCrc)
        return QStringLiteral("the downloaded \"%1\" is damaged: its CRC is %2, \"%3\" lists %4")
            .arg(programName, CrcText(*crc), listName, CrcText(listedCrc));

    // Sets owner read, write and execute, and read and execute for group and others.
    if (!program->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                 QFileDevice::ExeOther))
        return QStringLiteral("cannot make \"%1\" executable").arg(programName);
    std::error_code error;
    // The rename stays within one folder, so the checked program takes over its final name in a
    // single step and replaces any earlier copy.
    std::filesystem::rename(QFile::encodeName(program->fileName()).toStdString(),
                            QFile::encodeName(folder.absoluteFilePath(programName)).toStdString(),
                            error);
    if (error)
        return QStringLiteral("cannot store \"%1\": %2")
            .arg(programName, QString::fromLocal8Bit(error.message()));
    // Auto-removal is turned off only after a successful rename; every earlier return leaves it
    // on, so the temporary file is deleted.
    program->setAutoRemove(false);
    return {};
}
