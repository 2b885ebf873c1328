/*
 * Saves each generated picture under <root>/<program>/Resources/, records the file name per
 * program for the .qrc lists, and keeps a copy of the picture for the contact sheet. Add and
 * AddIcon record only on success; WriteResourceLists and WriteContactSheet read those records, so
 * they come after the last Add. Fail prints and sets a flag without stopping the run.
 */
#include "tools/imagegen/ImageWriter.h"

#include "tools/imagegen/IcoFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>

namespace imagegen {

QString ImageWriter::PathOf(const QString& program, const QString& name) const {
    return root_ + QLatin1Char('/') + program + QStringLiteral("/Resources/") + name;
}

void ImageWriter::Fail(const QString& what) {
    std::fprintf(stderr, "imagegen: %s\n", qPrintable(what));
    failed_ = true;
}

void ImageWriter::Add(const QString& program, const QString& name, const QImage& image) {
    const QString path = PathOf(program, name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString suffix = QFileInfo(name).suffix().toLower();
    QImage out = image;
    int quality = -1;
    // JPEG holds no alpha, so the image is flattened to RGB32 and saved at quality 95; other
    // formats keep Qt's default (-1).
    if (suffix == QLatin1String("jpg")) {
        out = image.convertToFormat(QImage::Format_RGB32);
        quality = 95;
    }
    if (!out.save(path,
                  suffix == QLatin1String("jpg") ? "JPG" : suffix.toUpper().toLatin1().constData(),
                  quality)) {
        Fail(QStringLiteral("cannot write %1").arg(path));
        return;
    }
    files_[program] << name;
    // The saved file is read back, so the contact sheet shows the picture as stored, JPEG losses
    // included.
    pictures_.append({program + QLatin1Char('/') + name, QImage(path)});
}

void ImageWriter::AddIcon(const QString& program, const QString& name,
                          const QList<QImage>& images) {
    const QString path = PathOf(program, name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the target only on commit, so a failed write leaves no half-written icon.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(IcoFileBytes(images)) < 0 ||
        !file.commit()) {
        Fail(QStringLiteral("cannot write %1").arg(path));
        return;
    }
    files_[program] << name;
    for (const QImage& image : images)
        pictures_.append(
            {program + QLatin1Char('/') + name + QStringLiteral(" %1").arg(image.width()), image});
}

void ImageWriter::WriteResourceLists() {
    for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
        QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
        for (const QString& name : it.value())
            qrc += "    <file>" + (it.key() + QStringLiteral("/Resources/") + name).toUtf8() +
                   "</file>\n";
        qrc += "</qresource>\n</RCC>\n";
        const QString path = root_ + QLatin1Char('/') + it.key() + QStringLiteral(".qrc");
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(qrc) < 0 || !file.commit())
            Fail(QStringLiteral("cannot write %1").arg(path));
    }
}

} // namespace imagegen

namespace imagegen {

void ImageWriter::WriteContactSheet() {
    constexpr int kWidth = 1700;
    constexpr int kGap = 14;
    constexpr int kLabel = 14;
    // Lay out first, then paint.
    struct Placed {
        QRect rect;
        int index;
    };
    QList<Placed> placed;
    int x = kGap;
    int y = kGap;
    int rowHeight = 0;
    for (int i = 0; i < pictures_.size(); ++i) {
        const QSize size = pictures_[i].second.size();
        // Pictures whose longer side is at most 120 pixels are shown three times larger: a 20 x 20
        // check box takes 60 x 60.
        const int scale = qMax(size.width(), size.height()) <= 120 ? 3 : 1;
        const QSize shown = size * scale;
        // Wraps to a new row when the picture would cross the right margin, unless it is first in
        // its row, so an over-wide picture is still placed.
        if (x + shown.width() > kWidth - kGap && x > kGap) {
            x = kGap;
            y += rowHeight + kLabel + kGap;
            rowHeight = 0;
        }
        placed.append({QRect(QPoint(x, y), shown), i});
        // Each slot is at least 150 pixels wide to leave room for its label.
        x += qMax(shown.width(), 150) + kGap;
        rowHeight = qMax(rowHeight, shown.height());
    }
    QImage sheet(kWidth, y + rowHeight + kLabel + kGap, QImage::Format_RGB32);
    sheet.fill(QColor(90, 90, 90));
    QPainter p(&sheet);
    QImage chequer(16, 16, QImage::Format_RGB32);
    chequer.fill(QColor(200, 200, 200));
    // Two light squares on the grey tile form the chequer the brush repeats, showing where a
    // picture is transparent.
    QPainter(&chequer).fillRect(0, 0, 8, 8, QColor(235, 235, 235));
    QPainter(&chequer).fillRect(8, 8, 8, 8, QColor(235, 235, 235));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (const Placed& item : placed) {
        p.fillRect(item.rect, QBrush(chequer));
        p.drawImage(item.rect, pictures_[item.index].second);
        p.setPen(Qt::white);
        p.drawText(QPoint(item.rect.left(), item.rect.bottom() + kLabel),
                   pictures_[item.index].first);
    }
    p.end();
    const QString path = root_ + QStringLiteral("/contact_sheet.png");
    if (!sheet.save(path, "PNG"))
        Fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace imagegen
