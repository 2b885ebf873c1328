#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A helper program of the bench (publisher, seeder), ended when the object
// goes. Its standard output is read line by line; its errors pass through.
class ToolProcess {
public:
    ToolProcess(const QString& program, const QStringList& arguments);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Reads lines until one equals `last` (or, with an empty `last`, one
    // line); every line read, `last` included. Empty when the program ended
    // or said nothing for a minute.
    QStringList ReadUntil(const QString& last = QString());

private:
    QProcess process_;
};
