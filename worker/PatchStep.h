#pragma once

#include "worker/ListRecords.h"
#include "worker/PakFileCopy.h"
#include "worker/PakMount.h"
#include "worker/SplitPak.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

class LauncherThread;

// One version step applied to the installed game: first the plain files,
// each deleted and written anew out of the step's version archives, then the
// game paks of the game folder, patched file by file over their split parts
// or, for a full version, copied whole. One version archive is mounted at a
// time. Runs on the worker thread for LauncherThread::RunPatch.
class PatchStep {
public:
    PatchStep(LauncherThread& thread, const QStringList& archives, const QString& gameFolder,
              bool full);

    // True when the step was applied. False after a failure or an abort, with
    // the entries not yet done left in the queue and the map. Writes no error
    // line: the caller answers a failure with the file check. `totalBytes`
    // (may be null) gives the remaining-time estimate and is lowered by the
    // archives' sizes, never below 0.
    bool Run(lists::UpdateFileQueue& files, lists::PakPatchMap& paks, qint64* totalBytes);

private:
    void Start(const lists::UpdateFileQueue& files, const lists::PakPatchMap& paks,
               qint64* totalBytes);
    void PatchPlainFile(const lists::UpdateFileEntry& entry);
    void PatchPak(const QString& name, lists::PakPatchEntry& entry);
    void CopyFullPak(const QFileInfo& part0, int fileCount);
    void RemoveStaleParts(const QFileInfo& part0, quint32 firstStale);
    void DeletePak(const QList<splitpak::PartEntry>& listed, int fileCount);
    void PatchPakFiles(const QFileInfo& part0, const QList<splitpak::PartEntry>& listed,
                       lists::UpdateFileQueue& files);

    // Leaves mounted the version archive that holds `path`: the mounted one
    // when it does (unless `fromFirst`), else the first in order that does.
    // False when none does.
    bool MountArchiveHolding(const QString& path, bool fromFirst);
    void CopyOut(const QString& source, const QString& target,
                 const pakcopy::BlockDone& blockDone = {});
    void ShowStatus(const QString& name);
    void SignalCount(int done);
    // Waits while paused; true when the run is to stop.
    bool StopRequested();
    bool Aborted();

    LauncherThread& m_thread;
    QStringList m_archives;
    QString m_gameFolder;
    bool m_full;
    PakMount m_mount;
    QElapsedTimer m_clock;
    qint64 m_estimateSeconds = 0;
    int m_total = 0;
    int m_done = 0;
};
