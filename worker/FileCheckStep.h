#pragma once

#include "worker/ListRecords.h"
#include "worker/PakMount.h"
#include "worker/SplitPak.h"

#include <QFileInfo>
#include <QString>

#include <map>

class LauncherThread;

// The check of the installed game against the check-file list: plain files
// by their CRC on disk, packed files by their CRC inside the game paks, part
// by part. What is missing or differs is restored from the repair paks of the
// file server, each downloaded once into the launcher work folder. A file is
// replaced only once its repair pak is mounted and holds it, and every
// restored file is checked against the list's CRC. A part that another
// program is changing just now is not taken for broken: the check ends with
// its error line. Runs on the worker thread
// for LauncherThread::RunFileCheck.
class FileCheckStep {
public:
    // `baseFolder` is the install folder and `gameFolder` the folder of its
    // game paks; both are taken as given, made absolute.
    FileCheckStep(LauncherThread& thread, const QString& baseFolder, const QString& gameFolder);

    // True when every listed file is correct now. False after an abort or a
    // failed download of a repair pak (the download wrote its error line), or
    // after a failure: then the client folder "Bin32" is removed, so that the
    // next patch run checks again, and the error line "\"RunFileCheck\" failed."
    // is written.
    bool Run(lists::ChkFileQueue& files, lists::ChkPakMap& paks);

private:
    // How a packed file was found in the parts of its pak.
    enum class Damage { None, Missing, WrongCrc, BrokenPart };

    void CheckPlainFile(const lists::ChkFileEntry& entry);
    void CheckPak(const QString& name, lists::ChkPakEntry& entry);
    void CheckPackedFile(const QFileInfo& part0, QList<splitpak::PartEntry>& parts,
                         const lists::ChkFileEntry& entry);
    void RepairPackedFile(const QFileInfo& part0, QList<splitpak::PartEntry>& parts,
                          const lists::ChkFileEntry& entry, Damage damage, qsizetype damagedPart);

    // The local path of the repair pak, downloaded once per run; throws when
    // it cannot be had.
    QString FetchRepairPak(const QString& pakName, const QString& source);
    // Mounts the repair pak; throws when it does not mount or lacks `source`.
    void MountRepairPak(const QString& pak, const QString& source);
    QString PathIn(const QString& folder, const QString& name) const;
    void SignalCount();
    // Waits while paused; throws when the run is to stop.
    void StopIfAborted();

    LauncherThread& m_thread;
    QString m_baseFolder;
    QString m_gameFolder;
    QString m_launcherFolder;
    std::map<QString, QString> m_fetched; // repair pak name -> local path
    PakMount m_mount;
    int m_total = 0;
    int m_done = 0;
};
