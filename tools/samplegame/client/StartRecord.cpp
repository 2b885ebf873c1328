/*
 * Turns a StartRecord into its plain-text report and into a JSON file written through QSaveFile.
 */
#include "StartRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

QString StartRecord::ToText() const {
    QString text = QStringLiteral("version %1\nfolder %2\n")
                       .arg(version.isEmpty() ? QStringLiteral("(none)") : version, folder);
    // Indexes start at 0, so two arguments give "argument[0] ..." and "argument[1] ..." lines.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        text += QStringLiteral("argument[%1] %2\n").arg(i).arg(arguments.at(i));
    return text;
}

bool StartRecord::WriteJson(const QString& path, QString* error) const {
    const QJsonObject object{{QStringLiteral("version"), version},
                             {QStringLiteral("folder"), folder},
                             {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    QSaveFile file(path);
    // Any failure of open, write or commit skips the rename, so a file already at path keeps its
    // old content. error must not be null, because it receives the file's message.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
