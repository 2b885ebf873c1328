#include "worker/LauncherThread.h"

#include "worker/FileVersionText.h"
#include "worker/RapsendCommand.h"
#include "worker/WorkerHost.h"

#include <QFileInfo>

#include <cstdarg>
#include <cstdio>

namespace {

// printf-style formatting into a 1024-byte buffer; longer texts are cut.
QString FormatText(const char* format, va_list args) {
    char buffer[1024];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length < 0)
        return {};
    return QString::fromUtf8(buffer);
}

} // namespace

void LauncherThread::TraceF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString text = FormatText(format, args);
    va_end(args);
    emit SigTrace(text);
}

void LauncherThread::LogF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString text = FormatText(format, args);
    va_end(args);
    WriteLog(text);
}

void LauncherThread::ErrorF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString text = FormatText(format, args);
    va_end(args);
    WriteError(text);
}

void LauncherThread::WriteLog(const QString& text) {
    m_log.Append(text);
    emit SigLog(text);
}

void LauncherThread::WriteError(const QString& text) {
    WriteLog(QStringLiteral("[Error] ") + text);
    FlushLog();
    ExecRapsend(tr("[LAUNCHER]"));
    emit SigError(text);
}

void LauncherThread::FlushLog() {
    m_log.Flush();
}

void LauncherThread::ExecRapsend(const QString& comment) {
    RapsendValues values;
    values.dir = QFileInfo(m_log.FileName()).absolutePath();
    values.version = GetFileVersionText(QFileInfo(QStringLiteral("ovlauncher.exe")));
    values.nation = tr("KOR");
    values.comment = comment;
    values.upload = m_log.FileName();

    const std::optional<QString> argument = RapsendArgument(values);
    if (!argument) {
        // A double quote would end its value early and inject keys of its own.
        WriteLog(QStringLiteral("[rapsend] not started: a value holds a double quote"));
        return;
    }
    // The report sender writes nothing in the game's folder: the host starts
    // it as the player.
    Host().StartReportSender(*argument);
}
