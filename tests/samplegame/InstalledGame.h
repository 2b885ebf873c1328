#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <map>

// An install folder as the tests model it: plain files by their path relative
// to the install folder, and the game paks of the folder "game" by their name
// relative to it, each with its numbered parts holding packed files named
// relative to the pak's folder.
struct InstalledGame {
    using PakPart = std::map<QString, QByteArray>;
    using GamePak = std::map<quint32, PakPart>;

    std::map<QString, QByteArray> files;
    std::map<QString, GamePak> paks;

    // The folder of a pak relative to the install folder: "game" for
    // "base.pak", "game/levels" for "levels/town.pak".
    static QString PakFolder(const QString& pakName) {
        const qsizetype slash = pakName.lastIndexOf(u'/');
        return slash < 0 ? QStringLiteral("game") : QStringLiteral("game/") + pakName.left(slash);
    }

    // The part file relative to the install folder: part 0 of "base.pak" is
    // "game/base.pak", part 2 is "game/base__2.pak".
    static QString PartPath(const QString& pakName, quint32 number) {
        const QFileInfo pak(pakName);
        const QString file = number == 0 ? pak.fileName()
                                         : QStringLiteral("%1__%2.%3")
                                               .arg(pak.completeBaseName())
                                               .arg(number)
                                               .arg(pak.suffix());
        return PakFolder(pakName) + u'/' + file;
    }
};
