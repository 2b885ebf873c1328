// imagegen OUTPUT-FOLDER
//
// Draws the pictures of the launcher, the installer and the mini downloader
// into OUTPUT-FOLDER: <program>/Resources/<file> with <program>.qrc for the
// two Qt programs, fetchlet/ with the mini downloader's bitmaps, and
// FetchletImages.cpp with those bitmaps as byte arrays.

#include "tools/imagegen/ByteArraySource.h"
#include "tools/imagegen/ImageWriter.h"
#include "tools/imagegen/ProgramImages.h"

#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagegen OUTPUT-FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    imagegen::ImageWriter writer(root);
    imagegen::AddLauncherImages(writer);
    imagegen::AddInstallerImages(writer);
    const auto fetchlet = imagegen::FetchletImages(writer);
    writer.WriteResourceLists();
    writer.WriteContactSheet();

    QSaveFile source(root + QStringLiteral("/FetchletImages.cpp"));
    if (!source.open(QIODevice::WriteOnly) ||
        source.write(imagegen::ByteArraySource(fetchlet)) < 0 || !source.commit())
        writer.Fail(QStringLiteral("cannot write FetchletImages.cpp"));
    return writer.Failed() ? 1 : 0;
}
