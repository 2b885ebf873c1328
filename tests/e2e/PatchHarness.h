#pragma once

#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

// A window without widgets: owns a worker and its wait record, answers the
// worker's questions with scripted answers and writes every signal as one
// line ("SigName<TAB>argument<TAB>...") to an event file, flushed at once so
// that a test can follow a run from outside the process.
class PatchHarness : public QObject {
public:
    struct Options {
        int mode = LauncherThread::ModePatch;
        QString installFolder;
        QString engineFolder;
        QString eventFile;
        std::deque<quint32> answers; // for the message boxes, in order; then 0
        bool stopAtDiskWarning = false;
        // Abort after the Nth matching event: "SigName[:N]", "SigName~text[:N]"
        // (the first argument contains text) or "SigName=text[:N]" (equals it).
        QString abortAfter;
        bool thenCheck = false; // a file check on the same worker once the run has ended
        // Where the install folder (without its work folder "launcher") is
        // copied once the run has ended, before anything else can change it.
        QString snapshotFolder;
    };

    explicit PatchHarness(Options options);
    ~PatchHarness() override;

    // Starts the run; the application quits when the worker has ended.
    void Start();

private:
    void Record(const QString& name, const QStringList& arguments = {});
    void AnswerMessageBox(quint32 idx, const QString& path);
    void AnswerDiskWarning(double size);
    void TakeSnapshot();

    Options m_options;
    QFile m_events;
    ReplyWait m_wait;
    LauncherThread m_worker{&m_wait};
    QString m_abortSignal;
    QChar m_abortMatch;
    QString m_abortText;
    int m_abortCount = 1;
    bool m_aborting = false;
    bool m_checkStarted = false;
};
