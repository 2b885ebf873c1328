#pragma once

// A stand-in for a program that takes a named mutex at its start (the mini
// downloader and "Tavro2"): a Python script that records, as soon as it runs,
// whether the mutex was free and the arguments it was given.

#include "platform/NamedMutex.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace mutex_test {

// The script for the mutex `name` of the runtime folder `runtimeFolder`. It
// writes {"mutex": "free" or "held", "arguments": [...]} to `record`, through
// a temporary file, so that the record appears whole.
inline QByteArray MutexStateRecorder(const QString& runtimeFolder, const std::string& name,
                                     const QString& record) {
    const QString lockFile =
        runtimeFolder + "/" + QString::fromStdString(platform::NamedMutex::FileNameFor(name));
    return QStringLiteral("#!/usr/bin/env python3\n"
                          "import fcntl, json, os, sys\n"
                          "state = 'free'\n"
                          "with open('%1', 'a+') as f:\n"
                          "    try:\n"
                          "        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)\n"
                          "    except OSError:\n"
                          "        state = 'held'\n"
                          "with open('%2.part', 'w') as out:\n"
                          "    json.dump({'mutex': state, 'arguments': sys.argv[1:]}, out)\n"
                          "os.rename('%2.part', '%2')\n")
        .arg(lockFile, record)
        .toUtf8();
}

struct MutexRecord {
    QString mutex;
    QStringList arguments;
};

// The record the script wrote; empty fields when there is none.
inline MutexRecord ReadMutexRecord(const QString& record) {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    MutexRecord result;
    result.mutex = object.value(QStringLiteral("mutex")).toString();
    for (const QJsonValue& argument : object.value(QStringLiteral("arguments")).toArray())
        result.arguments << argument.toString();
    return result;
}

} // namespace mutex_test
