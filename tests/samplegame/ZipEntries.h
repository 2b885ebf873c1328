#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <map>
#include <optional>

// The entries of a zip archive (name -> bytes), read with Python's zipfile,
// which also checks every entry's CRC-32.
using ZipContent = std::map<QString, QByteArray>;

class ZipEntries {
public:
    static std::optional<ZipContent> Read(const QString& path) {
        static const QString kScript =
            QStringLiteral("import base64, json, sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                           "    json.dump({i.filename: base64.b64encode(z.read(i)).decode()\n"
                           "               for i in z.infolist()}, sys.stdout)\n");
        QProcess python;
        python.start(QStringLiteral(SAMPLEGAME_PYTHON), {QStringLiteral("-c"), kScript, path});
        if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
            python.exitCode() != 0) {
            ADD_FAILURE() << "cannot read the zip " << path.toStdString() << ": "
                          << python.readAllStandardError().toStdString();
            return std::nullopt;
        }
        const QJsonObject entries =
            QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        ZipContent content;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            content[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
        return content;
    }

    // A zip held in memory, for instance a pak carried inside another archive.
    static std::optional<ZipContent> Read(const QByteArray& bytes) {
        QTemporaryFile file;
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
            ADD_FAILURE() << "cannot write a temporary zip";
            return std::nullopt;
        }
        return Read(file.fileName());
    }

    // The entry named name, ignoring case as the engine's pak lookups do.
    static const QByteArray* Find(const ZipContent& content, const QString& name) {
        for (const auto& [entry, bytes] : content)
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return &bytes;
        return nullptr;
    }
};
