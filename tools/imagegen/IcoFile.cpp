/*
 * Packs a list of images into a Windows icon file: a 6-byte header, one 16-byte directory entry
 * per image, then each image as a 32-bit BGRA bitmap followed by an empty AND mask. Alpha is kept,
 * and the directory offsets come from the encoded entries' sizes, so all entries are encoded
 * before the directory is written.
 */
#include "tools/imagegen/IcoFile.h"

#include "tools/imagegen/LittleEndian.h"

namespace imagegen {

namespace {

// BITMAPINFOHEADER, the pixels bottom-up in BGRA, then the all-clear AND mask.
QByteArray BitmapEntry(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // Mask rows hold one bit per pixel padded to 32 bits: 16 pixels give 4 bytes, 48 pixels give
    // 8.
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray out;
    Put32(out, 40);
    Put32(out, static_cast<quint32>(w));
    // The declared height is doubled because colour rows and mask rows are counted together.
    Put32(out, static_cast<quint32>(2 * h)); // colour and mask rows
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0); // BI_RGB
    Put32(out, static_cast<quint32>(w * h * 4 + maskStride * h));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb px = line[x];
            const char bgra[4] = {static_cast<char>(qBlue(px)), static_cast<char>(qGreen(px)),
                                  static_cast<char>(qRed(px)), static_cast<char>(qAlpha(px))};
            out.append(bgra, 4);
        }
    }
    out.append(QByteArray(maskStride * h, '\0'));
    return out;
}

} // namespace

QByteArray IcoFileBytes(const QList<QImage>& images) {
    QList<QByteArray> entries;
    for (const QImage& image : images)
        entries << BitmapEntry(image);
    QByteArray out;
    Put16(out, 0);
    Put16(out, 1); // icon
    Put16(out, static_cast<quint16>(images.size()));
    // Image data starts after the header and directory, e.g. 6 + 16 * 4 = 70 for four sizes.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int w = images[i].width();
        const int h = images[i].height();
        // A 256-pixel side does not fit in a byte and is stored as 0.
        out.append(static_cast<char>(w >= 256 ? 0 : w));
        out.append(static_cast<char>(h >= 256 ? 0 : h));
        out.append('\0'); // no palette
        out.append('\0');
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<quint32>(entries[i].size()));
        Put32(out, offset);
        offset += static_cast<quint32>(entries[i].size());
    }
    for (const QByteArray& entry : entries)
        out += entry;
    return out;
}

} // namespace imagegen
