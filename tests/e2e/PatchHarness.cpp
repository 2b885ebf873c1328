/*
 * Drives a LauncherThread without a window. The constructor opens the event file, parses the abort
 * rule and connects the worker's signals to Record, which appends one tab-separated line per
 * signal and may stop the worker. Start chooses install, file check or patch from the mode. When
 * the worker's thread finishes, a zero-delay timer records Finished with the run mutex state and
 * copies the install folder if asked. It then either starts one file check on the same worker or
 * quits the application; after that check finishes, m_checkStarted is set, so the next Finished
 * quits. Questions from the worker are answered by waking it through the ReplyWait.
 */
#include "PatchHarness.h"

#include "worker/RunMutex.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTimer>

// The event file is opened for appending and unbuffered, so each line is on disk at once for a
// test polling it from outside; with no file name nothing is opened and Record writes no lines.
PatchHarness::PatchHarness(Options options) : m_options(std::move(options)) {
    m_events.setFileName(m_options.eventFile);
    if (!m_options.eventFile.isEmpty() &&
        !m_events.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        qWarning("cannot write the event file %s", qPrintable(m_options.eventFile));
    if (!m_options.engineFolder.isEmpty())
        m_worker.SetEngineModuleFolder(m_options.engineFolder);
    // Parses the abort rule. For example, "SigLog~deleting:2" gives count 2, signal "SigLog",
    // match '~' and text "deleting". If the part after the last colon is not a number, as in
    // "SigLog=a:b", the string is kept whole and the count stays 1.
    QString abortAfter = m_options.abortAfter;
    const qsizetype colon = abortAfter.lastIndexOf(QLatin1Char(':'));
    bool counted = false;
    const int count = colon < 0 ? 0 : abortAfter.mid(colon + 1).toInt(&counted);
    if (counted) {
        m_abortCount = count;
        abortAfter.truncate(colon);
    }
    // The first '~' or '=' splits signal from text; with neither, the whole rule is the signal
    // name and any first argument matches.
    const qsizetype match = abortAfter.indexOf(QRegularExpression(QStringLiteral("[~=]")));
    m_abortSignal = match < 0 ? abortAfter : abortAfter.left(match);
    if (match >= 0) {
        m_abortMatch = abortAfter.at(match);
        m_abortText = abortAfter.mid(match + 1);
    }

    auto text = [](auto value) { return QString::number(value); };
    LauncherThread* w = &m_worker;
    connect(w, &LauncherThread::SigExecMiniLauncher, this,
            [this] { Record("SigExecMiniLauncher"); });
    connect(w, &LauncherThread::SigGameReady, this, [this] { Record("SigGameReady"); });
    connect(w, &LauncherThread::SigLog, this, [this](const QString& m) { Record("SigLog", {m}); });
    connect(w, &LauncherThread::SigTrace, this,
            [this](const QString& m) { Record("SigTrace", {m}); });
    connect(w, &LauncherThread::SigError, this,
            [this](const QString& m) { Record("SigError", {m}); });
    connect(w, &LauncherThread::SigWarningDiskFreeSpace, this,
            [this](double size) { AnswerDiskWarning(size); });
    connect(w, &LauncherThread::SigShowMessageBox, this,
            [this](quint32 idx, const QString& path) { AnswerMessageBox(idx, path); });
    connect(w, &LauncherThread::SigTorrentInfo, this,
            [this](const QString& m) { Record("SigTorrentInfo", {m}); });
    connect(w, &LauncherThread::SigTorrentPeer, this,
            [this](const QString& m) { Record("SigTorrentPeer", {m}); });
    // Both overloads of SigDownloadProgress are recorded under one name, told apart by having one
    // or two arguments.
    connect(w, qOverload<float>(&LauncherThread::SigDownloadProgress), this,
            [this, text](float r) { Record("SigDownloadProgress", {text(r)}); });
    connect(w, qOverload<int, int>(&LauncherThread::SigDownloadProgress), this,
            [this, text](int c, int m) {
                Record("SigDownloadProgress", {text(c), text(m)});
            });
    connect(w, &LauncherThread::SigDownloadLabel, this,
            [this](const QString& m) { Record("SigDownloadLabel", {m}); });
    connect(w, &LauncherThread::SigCountText, this, [this, text](int c, int m) {
        Record("SigCountText", {text(c), text(m)});
    });
    connect(w, qOverload<float>(&LauncherThread::SigCountProgress), this,
            [this, text](float r) { Record("SigCountProgress", {text(r)}); });
    connect(w, qOverload<qint64>(&LauncherThread::SigBps), this,
            [this, text](qint64 b) { Record("SigBps", {text(b)}); });
    // The text overload of SigBps gets its own event name so a test can tell it from the numeric
    // one.
    connect(w, qOverload<QString>(&LauncherThread::SigBps), this,
            [this](const QString& b) { Record("SigBpsText", {b}); });
    connect(w, &LauncherThread::SigMessageLabel, this,
            [this](const QString& m) { Record("SigMessageLabel", {m}); });
    connect(w, &QThread::finished, this, [this] {
        // Signals still queued are delivered before the harness ends.
        QTimer::singleShot(0, this, [this] {
            Record("Finished", {RunMutex::IsHeld() ? "mutex-held" : "mutex-free"});
            // Copies the folder only after the first run; once the check has started, its own
            // Finished skips this.
            if (!m_checkStarted && !m_options.snapshotFolder.isEmpty())
                TakeSnapshot();
            // An aborted run never gets the follow-up check.
            if (m_options.thenCheck && !m_checkStarted && !m_aborting) {
                // The launcher's check button, pressed once the run has ended.
                m_checkStarted = true;
                Record("CheckStarted");
                m_worker.BeginFileCheck(QDir(QStringLiteral("./")));
                return;
            }
            // Reached after a run without a check, or after the check itself has finished.
            QCoreApplication::quit();
        });
    });
}

// Stops the worker's thread before members such as m_wait, which it was given, are destroyed.
PatchHarness::~PatchHarness() {
    m_worker.AbortAndWait();
}

void PatchHarness::Start() {
    const QDir folder(m_options.installFolder);
    switch (m_options.mode) {
    case LauncherThread::ModeInstall:
        m_worker.BeginInstall(folder);
        break;
    case LauncherThread::ModeFileCheck:
        m_worker.BeginFileCheck(folder);
        break;
    // Covers ModePatch, the default mode, and any other value.
    default:
        m_worker.BeginPatch(folder);
        break;
    }
}

void PatchHarness::Record(const QString& name, const QStringList& arguments) {
    if (m_events.isOpen()) {
        QString line = name;
        // Each argument is taken by copy so the caller's list is untouched; newlines become a
        // literal "\n" so one event stays one line.
        for (QString argument : arguments)
            line += QLatin1Char('\t') + argument.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        m_events.write((line + QLatin1Char('\n')).toUtf8());
    }
    const QString first = arguments.value(0);
    // With no match character only the name counts; '~' needs the first argument to contain the
    // text, '=' needs it to equal the text.
    const bool matches =
        name == m_abortSignal &&
        (m_abortMatch.isNull() ||
         (m_abortMatch == QLatin1Char('~') ? first.contains(m_abortText) : first == m_abortText));
    // The count falls only on matching events, so ":3" aborts on the third match. m_aborting keeps
    // later matches from aborting again, and "Abort" is written directly rather than through
    // Record, so it cannot match itself.
    if (!m_aborting && !m_abortSignal.isEmpty() && matches && --m_abortCount <= 0) {
        // The window's stop: the abort flag, a released question, then the wait.
        m_aborting = true;
        m_events.write("Abort\n");
        m_wait.WakeWorker(0);
        m_worker.AbortAndWait();
    }
}

void PatchHarness::AnswerMessageBox(quint32 idx, const QString& path) {
    Record("SigShowMessageBox", {QString::number(idx), path});
    // Answers are used in order; once they run out, every further question is answered 0.
    quint32 answer = 0;
    if (!m_options.answers.empty()) {
        answer = m_options.answers.front();
        m_options.answers.pop_front();
    }
    m_wait.WakeWorker(answer);
}

void PatchHarness::AnswerDiskWarning(double size) {
    Record("SigWarningDiskFreeSpace", {QString::number(size, 'f', 0)});
    // Stops the run the same way as an abort rule: flag, release the waiting worker, then wait for
    // its thread.
    if (m_options.stopAtDiskWarning) {
        m_aborting = true;
        m_wait.WakeWorker(0);
        m_worker.AbortAndWait();
        return;
    }
    m_wait.WakeWorker(0);
}

void PatchHarness::TakeSnapshot() {
    const QDir install(m_options.installFolder);
    const QDir snapshot(m_options.snapshotFolder);
    // Starts from whether the snapshot folder could be made. Each file's result is ANDed in after
    // its copy, so one failure does not keep later files from being copied.
    bool copied = snapshot.mkpath(QStringLiteral("."));
    QDirIterator it(install.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = install.relativeFilePath(path);
        // Skips the work folder "launcher".
        if (relative.startsWith(QLatin1String("launcher/")))
            continue;
        const QString target = snapshot.filePath(relative);
        copied =
            QDir().mkpath(QFileInfo(target).absolutePath()) && QFile::copy(path, target) && copied;
    }
    // Reports "incomplete" if any folder or file copy failed.
    Record("Snapshot", {copied ? "copied" : "incomplete"});
}
