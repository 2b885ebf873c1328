#pragma once

#include "tests/samplegame/SampleGameGenerator.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A sample game generated into a temporary folder for the publisher at
// kBaseUrl (nothing is served: the tests read the files).
class SampleGameFolder {
public:
    static constexpr const char* kBaseUrl = "http://127.0.0.1:8765/";
    static constexpr quint16 kPort = 8765;

    explicit SampleGameFolder(const QStringList& extraArguments = {})
        : result_(SampleGameGenerator::Run(QStringList{QStringLiteral("--out"), Root(),
                                                       QStringLiteral("--base-url"),
                                                       QString::fromLatin1(kBaseUrl)} +
                                           extraArguments)) {}

    bool Generated() const { return result_.exitCode == 0; }
    QString Errors() const { return result_.errors; }

    // The output folder, and a path inside it such as "version/versionlist.xml".
    QString Root() const { return dir_.filePath(QStringLiteral("out")); }
    QString Path(const QString& relative) const { return Root() + u'/' + relative; }

    QByteArray Bytes(const QString& relative) const {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    SampleGameGenerator::Result result_;
};
