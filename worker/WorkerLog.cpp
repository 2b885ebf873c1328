/*
 * Keeps the worker log as an in-memory list of dated lines mirrored to a file, with one mutex
 * around the list and the file writes. Append dates the line outside the lock, then stores it and
 * calls FlushLocked. FlushLocked writes only the lines not yet in the file, as counted by
 * m_linesInFile. After a failed write that count drops to zero, so the next flush rewrites the
 * whole file from the first line.
 */
#include "worker/WorkerLog.h"

#include <QFile>
#include <QMutexLocker>

#include <cstdio>
#include <ctime>

WorkerLog::WorkerLog(QString fileName) : m_fileName(std::move(fileName)) {}

bool WorkerLog::Truncate() {
    QMutexLocker locker(&m_mutex);
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // The lines in memory are kept, so the next flush writes all of them into the emptied file
    // again.
    m_linesInFile = 0;
    return true;
}

QString WorkerLog::DatedLine(const QString& text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the clock or the local-time conversion fails, the line is kept without a date prefix.
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local))
        return text;
    char prefix[512];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    std::snprintf(prefix, sizeof prefix, "[%04d/%02d/%02d %02d:%02d:%02d] ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return QString::fromUtf8(prefix) + text;
}

void WorkerLog::Append(const QString& text) {
    // The line is dated before the lock is taken, which keeps the locked part short.
    const QString line = DatedLine(text);
    QMutexLocker locker(&m_mutex);
    m_lines.append(line);
    FlushLocked();
}

void WorkerLog::Flush() {
    QMutexLocker locker(&m_mutex);
    FlushLocked();
}

QStringList WorkerLog::Lines() const {
    QMutexLocker locker(&m_mutex);
    return m_lines;
}

void WorkerLog::FlushLocked() {
    // The file always ends up holding every line, oldest first; lines already
    // in it are not written again.
    if (m_linesInFile == m_lines.size())
        return;
    QFile file(m_fileName);
    const QIODevice::OpenMode mode =
        m_linesInFile == 0 ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append;
    if (!file.open(mode | QIODevice::Text))
        return;
    QByteArray bytes;
    for (qsizetype i = m_linesInFile; i < m_lines.size(); ++i) {
        bytes += m_lines.at(i).toUtf8();
        bytes += '\n';
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Part of the lines may be in the file: write it whole next time.
        m_linesInFile = 0;
        return;
    }
    m_linesInFile = m_lines.size();
}
