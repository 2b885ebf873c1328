#include "tools/imagegen/ImageWriter.h"

#include "tools/imagegen/IcoFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
}

void ImageWriter::AddIcon(const QString& program, const QString& name,
                          const QList<QImage>& images) {
    const QString path = PathOf(program, name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(IcoFileBytes(images)) < 0 ||
        !file.commit()) {
        Fail(QStringLiteral("cannot write %1").arg(path));
        return;
    }
    files_[program] << name;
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
