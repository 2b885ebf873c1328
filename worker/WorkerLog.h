#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// The worker log: every dated line written since the worker was built, kept in
// memory and in the log file. Lines may come from the worker thread and the
// GUI thread at once.
class WorkerLog {
public:
    explicit WorkerLog(QString fileName);

    // Empties the log file; false when it cannot be opened.
    bool Truncate();

    // Adds "[yyyy/MM/dd hh:mm:ss] text" (local time) and writes it out.
    void Append(const QString& text);

    // Brings the file up to date with the lines. A file that could not be
    // opened is tried again at the next call.
    void Flush();

    QString FileName() const { return m_fileName; }
    QStringList Lines() const;

    static QString DatedLine(const QString& text);

private:
    void FlushLocked();

    const QString m_fileName;
    mutable QMutex m_mutex;
    QStringList m_lines;
    qsizetype m_linesInFile = 0;
};
