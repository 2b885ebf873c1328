/*
 * Runs one helper program for the object's lifetime: it is started in the constructor with errors
 * passed through and output kept for ReadUntil, then asked to end in the destructor and killed
 * after 10 s.
 */
#include "ToolProcess.h"

ToolProcess::ToolProcess(const QString& program, const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    if (!process_.waitForStarted())
        qWarning("%s did not start: %s", qPrintable(program), qPrintable(process_.errorString()));
}

ToolProcess::~ToolProcess() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QStringList ToolProcess::ReadUntil(const QString& last) {
    QStringList lines;
    for (;;) {
        while (!process_.canReadLine()) {
            // Each wait allows 60 s; after that, empty is returned and the lines read so far are
            // dropped.
            if (!process_.waitForReadyRead(60000))
                return {};
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        lines << line;
        if (last.isEmpty() || line == last)
            return lines;
    }
}
