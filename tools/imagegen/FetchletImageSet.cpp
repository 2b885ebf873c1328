/*
 * Builds the mini downloader's pictures: a keyed background with rounded corners, three pieces of
 * an orange filled gauge, an empty gauge, and the application icon at four sizes. Each bitmap is
 * encoded as a 24-bit Windows bitmap, written under the program's resource folder and also handed
 * to the writer as a PNG for viewing; the icons are only encoded as PNG bytes. The returned
 * name/bytes pairs feed ByteArraySource, so each name must match a declaration in
 * FetchletImages.h.
 */
#include "tools/imagegen/LittleEndian.h"
#include "tools/imagegen/ProgramImages.h"
#include "tools/imagegen/SharedImages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace imagegen {

using namespace colour;

namespace {

const QString kProgram = QStringLiteral("fetchlet");
// The pixels of exactly this colour are the cut-out ones, so Background makes sure it never
// appears inside the rounded shape.
const QColor kKey(255, 0, 255);
const QSize kBackgroundSize(364, 100);

// A Windows bitmap file, 24 bits per pixel, rows bottom-up.
QByteArray Bmp24(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // Rows are padded to a multiple of four bytes: a 3-pixel row needs 9 bytes and becomes 12,
    // while a 364-pixel row is 1092 bytes and needs none.
    const int stride = (w * 3 + 3) & ~3;
    QByteArray out;
    out.append("BM", 2);
    // The 14-byte file header plus the 40-byte info header plus the rows, e.g. 54 + 12 * 7 = 138
    // for a 3 x 7 gauge piece.
    Put32(out, static_cast<quint32>(14 + 40 + stride * h));
    Put32(out, 0);
    Put32(out, 14 + 40);
    Put32(out, 40);
    Put32(out, static_cast<quint32>(w));
    // A positive height means bottom-up rows, which is why the loop below starts at the last scan
    // line.
    Put32(out, static_cast<quint32>(h));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, static_cast<quint32>(stride * h));
    Put32(out, 2835); // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            // Bytes go out blue, green, red; alpha is dropped.
            row.append(static_cast<char>(qBlue(line[x])));
            row.append(static_cast<char>(qGreen(line[x])));
            row.append(static_cast<char>(qRed(line[x])));
        }
        row.append(QByteArray(stride - w * 3, '\0'));
        out += row;
    }
    return out;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The window's picture: rounded corners cut out with the key colour (no
// blending at the edge, so that the cut follows whole pixels), the title,
// and the flat panel the status texts and the gauge sit on.
QImage Background() {
    // Starts entirely in the key colour, so whatever is not painted below stays keyed.
    QImage image = NewImage(kBackgroundSize, false, kKey);
    QPainter p(&image);
    const QRect all = image.rect();
    const QPainterPath shape = RoundedRect(QRectF(all), 9);
    p.setClipPath(shape);
    QLinearGradient body(0, 0, 0, kBackgroundSize.height());
    body.setColorAt(0, kFrameTop);
    body.setColorAt(1, kFrameBottom);
    p.fillRect(all, body);
    p.fillRect(QRect(0, 0, kBackgroundSize.width(), 32), kTitle);
    p.setClipping(false);

    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(UiFont(14, true));
    p.setPen(kAccent);
    p.drawText(QPoint(14, 22), QStringLiteral("TAVRO"));
    // Measuring with the trailing space puts the "2" one space after the mark.
    const int markWidth = QFontMetrics(p.font()).horizontalAdvance(QStringLiteral("TAVRO "));
    p.setPen(kCream);
    p.drawText(QPoint(14 + markWidth, 22), QStringLiteral("2"));
    p.setFont(UiFont(11));
    p.setPen(kMuted);
    p.drawText(QRect(0, 6, kBackgroundSize.width() - 14, 22), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("런처 업데이트"));

    // Panel: exactly the texts' background colour.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(kPanel);
    // The half-pixel rectangle puts the 1-pixel antialiased outline on whole pixels, 14 to 349
    // across and 46 to 85 down.
    p.drawPath(RoundedRect(QRectF(14.5, 46.5, 335, 39), 4));
    p.setRenderHint(QPainter::Antialiasing, false);
    // Refilling the inside, 16..348 by 48..84, without antialiasing removes any blend left by the
    // rounded outline.
    p.fillRect(QRect(16, 48, 333, 37), kPanel);
    DrawTrack(p, QRectF(24, 70, 315, 7));

    // Outline, drawn on whole pixels inside the cut shape.
    p.setPen(kEdge);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Shrinking by one pixel keeps the right and bottom of the outline inside the 364 x 100 image.
    p.drawPath(RoundedRect(QRectF(all).adjusted(0, 0, -1, -1), 9));
    p.end();

    // Everything outside the rounded shape is the key colour, whole pixels only.
    const QImage mask = [&] {
        // The same rounded shape, white on black and unantialiased, so each pixel is clearly in or
        // out.
        QImage m = NewImage(kBackgroundSize, false, Qt::black);
        QPainter mp(&m);
        mp.setRenderHint(QPainter::Antialiasing, false);
        mp.fillPath(RoundedRect(QRectF(all), 9), Qt::white);
        return m;
    }();
    // Outside the mask every pixel becomes the key; inside, a pixel that happens to equal the key
    // is moved to the edge colour so it cannot read as a cut-out.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(mask.pixel(x, y)) < 128)
                image.setPixelColor(x, y, kKey);
            else if (image.pixelColor(x, y) == kKey)
                image.setPixelColor(x, y, kEdge); // never the key inside the shape
    return image;
}

// The filled bar: an orange vertical gradient, the same in all three pieces.
QColor FilledColour(int y) {
    static const QColor rows[7] = {
        QColor(255, 196, 110), QColor(255, 160, 40), QColor(250, 135, 20), QColor(236, 116, 8),
        QColor(220, 100, 4),   QColor(196, 84, 0),   QColor(150, 62, 0)};
    // Rows outside 0..6 are clamped to the nearest end colour.
    return rows[qBound(0, y, 6)];
}

// roundedColumn picks the column to soften; -1 leaves the piece square, as for the middle piece.
QImage GaugeFilled(int width, int roundedColumn) {
    QImage image = NewImage(QSize(width, 7), false);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, FilledColour(y));
    if (roundedColumn >= 0) {
        // Softened corners: blend the end column's top and bottom pixels into the track.
        for (int y : {0, 6}) {
            const QColor c = FilledColour(y);
            // Each corner pixel is the per-channel average of the bar colour and the empty-track
            // colour.
            image.setPixelColor(roundedColumn, y,
                                QColor((c.red() + kInset.red()) / 2,
                                       (c.green() + kInset.green()) / 2,
                                       (c.blue() + kInset.blue()) / 2));
        }
        const int edge = roundedColumn;
        // The rest of the end column is shaded darker to give the end a rim.
        for (int y = 1; y < 6; ++y)
            image.setPixelColor(edge, y, FilledColour(y).darker(115));
    }
    return image;
}

QImage GaugeEmpty() {
    // The full 315-pixel width of the track on the background, with a dark top row and a lighter
    // bottom row.
    QImage image = NewImage(QSize(315, 7), false, kInset);
    QPainter p(&image);
    p.setPen(QColor(6, 5, 4));
    p.drawLine(0, 0, 314, 0);
    p.setPen(QColor(28, 23, 18));
    p.drawLine(0, 6, 314, 6);
    return image;
}

} // namespace

QList<QPair<QString, QByteArray>> FetchletImages(ImageWriter& writer) {
    const QList<QPair<QString, QImage>> bitmaps = {
        {QStringLiteral("kBackground"), Background()},
        {QStringLiteral("kGaugeLeft"), GaugeFilled(3, 0)},
        {QStringLiteral("kGaugeMiddle"), GaugeFilled(315, -1)},
        {QStringLiteral("kGaugeRight"), GaugeFilled(3, 2)},
        {QStringLiteral("kGaugeEmpty"), GaugeEmpty()},
    };
    QList<QPair<QString, QByteArray>> out;
    for (const auto& [name, image] : bitmaps) {
        const QByteArray bytes = Bmp24(image);
        out.append({name, bytes});
        // mid(1) drops the leading "k", so kGaugeLeft is written as GaugeLeft.bmp.
        const QString path = writer.PathOf(kProgram, name.mid(1) + QStringLiteral(".bmp"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed write is reported through the writer, but the loop goes on and the returned
        // bytes are still complete.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            writer.Fail(QStringLiteral("cannot write %1").arg(path));
        writer.Add(kProgram, name.mid(1) + QStringLiteral(".png"), image); // for viewing
    }
    // Icons stay PNG bytes only, so their alpha survives; no file is written for them here.
    for (int size : {16, 32, 48, 256}) {
        const QImage icon = AppIcon(size);
        out.append({QStringLiteral("kIcon%1").arg(size), Png(icon)});
    }
    return out;
}

} // namespace imagegen
