#pragma once

#include <QString>
#include <QStringList>

// What the client was started with, as it reports it: printed on standard
// output and, for tests and the demo, written to a file.
struct StartRecord {
    QString version; // "a.b.c.d", or empty when the program carries none
    QStringList arguments;
    QString folder; // the current folder at start

    // One line per item: "version ...", "folder ...", then "argument[i] ...".
    QString ToText() const;
    // A JSON object {"version", "folder", "arguments"} written to path under
    // a temporary name and renamed, so that a reader never sees half of it.
    bool WriteJson(const QString& path, QString* error) const;
};
