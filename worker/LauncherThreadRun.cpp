/*
 * Drives a worker run through to the game being ready. PatchMain first makes the mini downloader
 * current and returns after swapping in a new one. It then fetches the server and version lists,
 * plans version steps from the installed version, fetches torrent files and archives, and applies
 * each step behind a resume checkpoint. FileCheckMain fetches and runs the file check, and
 * PatchMain falls back to it when a patch step or the binary check fails. The progress bar is
 * split into 21 parts: 1 for torrent files, 10 for archives and 10 for steps.
 */
#include "worker/LauncherThread.h"

#include "worker/FileUtil.h"
#include "worker/InfoServer.h"
#include "worker/RunMutex.h"
#include "worker/StepError.h"
#include "worker/VersionSteps.h"
#include "worker/WorkerHost.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace {

// Torrents are handed to DownloadTorrentList at most this many at a time.
constexpr int kTorrentBatchSize = 100;
// The share of the bar for fetching torrent files, 1 of 21 parts.
constexpr float kTorrentFilesHigh = 1.0f / 21.0f;
// The share for the archive downloads, and again for the version steps, 10 of 21 parts each.
constexpr double kPhaseWidth = 10.0 / 21.0;

QString AbsolutePath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// A program is put in place only once its CRC matches the list: a list that
// gives 0 for the mini downloader vouches for no copy of it.
StepError UncheckableMiniDownloader() {
    return StepError(QStringLiteral("\"ReplaceMiniDownloader\" - error: \"minilauncher.lst\" "
                                    "lists CRC 0 for \"tavro2.exe\", so no copy of it can be "
                                    "checked."));
}

} // namespace

void LauncherThread::PatchMain(bool emitReady) {
    // Held for the whole patch. It is closed early when InitCrySystem fails and again before the
    // post-patch work.
    RunMutex runMutex;
    if (!InitCrySystem()) {
        runMutex.Close();
        ErrorF("InitCrySystem falied.");
        return;
    }
    SetCountProgress(0.0f);

    // The first start after installation is reported once.
    if (Host().TakeFirstRunFlag()) {
        const std::string dashes(74, '-');
        LogF("%s", dashes.c_str());
        LogF("COUNTING_FIRSTRUN");
        LogF("%s", dashes.c_str());
        ExecRapsend(QStringLiteral("[FIRSTRUN]"));
    }

    const QString installPath = m_installFolder.absolutePath();
    const QString launcherPath = AbsolutePath(installPath + QStringLiteral("/launcher/"));
    const QString L = launcherPath + QLatin1Char('/');
    const QString gamePath =
        AbsolutePath(installPath + QStringLiteral("/game/")) + QLatin1Char('/');
    // The publisher's archives come from Windows and may spell the client
    // "Bin32/Tavro2Main.exe": the name on disk is taken when it differs only
    // in case.
    const QString clientPath =
        util::ResolvePathIgnoringCase(installPath, QStringLiteral("Bin32/tavro2main.exe"));
    const QString setupPath = gamePath + QStringLiteral("Setup/Setup.xml");
    // Logs whether Setup.xml exists and when it last changed, before and after patching.
    auto traceSetup = [&](const char* when) {
        const QFileInfo setup(setupPath);
        TraceF("[setup] %s patch exists : %d", when, setup.exists() ? 1 : 0);
        if (setup.exists())
            TraceF("[setup] %s patch modify : %s", when,
                   setup.lastModified().toString().toUtf8().constData());
    };
    traceSetup("pre");

    const QString infoServer = InformationServerUrl();

    // The mini downloader must be current before anything else.
    const QString listPath = L + QStringLiteral("minilauncher.lst");
    // The called methods have already logged their failures, so PatchMain only returns.
    if (!DownloadLauncherFileList(infoServer, QFileInfo(listPath)))
        return;
    quint32 miniCrc = 0;
    if (!ParseLauncherFileList(listPath, &miniCrc))
        return;
    try {
        const QString mini = installPath + QStringLiteral("/tavro2.exe");
        const QString download = installPath + QStringLiteral("/tavro2.exe_");
        if (miniCrc == 0) {
            // Nothing is fetched, replaced or started; a download that an
            // earlier run left behind cannot be checked either.
            if (!util::RemoveFileIfExists(download))
                LogF("\"%s\" could not be removed", AbsolutePath(download).toUtf8().constData());
            throw UncheckableMiniDownloader();
        }
        // A present copy with the right CRC needs nothing more. CheckFileCrc also returns false on
        // abort, which the next check catches.
        if (!QFile::exists(mini) || !CheckFileCrc(mini, miniCrc)) {
            if (IsAborted())
                return;
            // The listed CRC is checked by the download, so a damaged or
            // foreign program never replaces the player's mini downloader.
            if (!DownloadHttpFile(QUrl(infoServer + QStringLiteral("tavro2.exe_")),
                                  QFileInfo(download), miniCrc))
                return;
            QThread::msleep(1000);
            if (!ReplaceMiniDownloader(download, mini, miniCrc))
                return; // aborted
            // The window starts the new mini downloader, which starts us again.
            emit SigExecMiniLauncher();
            // The rest of the patch is left to the next start.
            return;
        }
    } catch (const StepError& error) {
        ErrorF("%s", error.what());
        return;
    }

    if (!DownloadHttpFile(QUrl(infoServer + QStringLiteral("serverlist.xml")),
                          QFileInfo(L + QStringLiteral("serverlist.xml")), 0) ||
        !ParseServerList(L + QStringLiteral("serverlist.xml")))
        return;
    // The first listed server supplies the version list and all torrent files.
    const QString versionServer = ServerList().front().toString();
    if (!DownloadHttpFile(QUrl(versionServer + QStringLiteral("versionlist.xml")),
                          QFileInfo(L + QStringLiteral("versionlist.xml")), 0) ||
        !ParseVersionList(L + QStringLiteral("versionlist.xml")))
        return;

    // A resume checkpoint outranks the client's file version; 0 stands for nothing installed.
    const quint64 installed = InstalledVersion(clientPath);
    const lists::VersionMap& versions = VersionMap();
    const lists::VersionMap& startVersions = StartVersionMap();
    const versionsteps::Plan plan = versionsteps::PlanSteps(installed, versions, startVersions);
    const bool fullInstall = plan.fullInstall;
    const std::vector<versionsteps::VersionStep>& steps = plan.steps;
    // The version written to resume.dat before each step. It moves forward only after a step has
    // finished.
    quint64 checkpoint = installed;

    // Looks a step up in the start map or the regular map. A missing version logs an error, and
    // the caller ends its phase.
    auto entryOf = [&](const versionsteps::VersionStep& step) -> const lists::VersionEntry* {
        const lists::VersionMap& map = step.start ? startVersions : versions;
        const auto it = map.find(step.version);
        if (it != map.end())
            return &it->second;
        ErrorF(step.start ? "!find() start version" : "!find() not start version");
        return nullptr;
    };

    if (IsAborted())
        return;
    WaitWhilePaused();

    // Torrent files of every step.
    QStringList torrents;
    {
        // Each step gets an equal part of the torrent-file share, split equally again among its
        // files. For example, 2 steps with 3 files each give every file 1/126 of the bar, and step
        // 1's second file spans 4/126 to 5/126.
        const double stepWidth = steps.empty() ? 0.0 : kTorrentFilesHigh / steps.size();
        for (size_t i = 0; i < steps.size(); ++i) {
            const lists::VersionEntry* entry = entryOf(steps[i]);
            if (!entry)
                break;
            const qsizetype files = entry->names.size();
            for (qsizetype j = 0; j < files; ++j) {
                const double low = i * stepWidth + j * stepWidth / files;
                SetProgressSegment(static_cast<float>(low),
                                   static_cast<float>(low + stepWidth / files));
                const QString torrent =
                    QFileInfo(entry->names[j]).completeBaseName() + QStringLiteral(".ovt");
                if (!DownloadHttpFile(QUrl(versionServer + torrent), QFileInfo(L + torrent), 0))
                    return;
                torrents << L + torrent;
                if (IsAborted())
                    return;
                WaitWhilePaused();
            }
        }
    }
    // Leaves the segment ending at the torrent-file share, where the archive phase starts.
    SetProgressSegment(0.0f, kTorrentFilesHigh);

    // The version archives, by BitTorrent, in batches.
    qint64 torrentBytes = 0;
    if (!torrents.isEmpty()) {
        const float low = CurrentProgressSegment().high;
        // The count is rounded up. For example, 250 torrents make 3 batches of 100, 100 and 50,
        // and each batch takes an equal part of the archive share.
        const qsizetype batches = (torrents.size() + kTorrentBatchSize - 1) / kTorrentBatchSize;
        for (qsizetype b = 0; b < batches; ++b) {
            SetProgressSegment(static_cast<float>(low + kPhaseWidth * b / batches),
                               static_cast<float>(low + kPhaseWidth * (b + 1) / batches));
            if (!DownloadTorrentList(torrents.mid(b * kTorrentBatchSize, kTorrentBatchSize),
                                     launcherPath, &torrentBytes))
                return;
            if (IsAborted())
                return;
            WaitWhilePaused();
        }
        // The segment now covers the whole archive phase, so the steps start after it. With no
        // torrents, the steps start at 1/21 instead.
        SetProgressSegment(low, static_cast<float>(low + kPhaseWidth));
    }

    LogF("[disksc] start");
    double total = 0;
    double free = 0;
    // A failed query counts as no free space, so any nonzero download size leads to the warning.
    if (!util::DiskFreeSpace(launcherPath, &total, &free))
        free = 0;
    if (static_cast<double>(torrentBytes) > free)
        WarnDiskFreeSpaceAndWait(static_cast<double>(torrentBytes));
    LogF("[disksc] end");

    // The version steps, each behind the checkpoint.
    {
        const float low = CurrentProgressSegment().high;
        bool gameFolderDeleted = false;
        for (size_t i = 0; i < steps.size(); ++i) {
            // For example, with 2 steps after the archives, step 0 spans 11/21 to 16/21 and step 1
            // spans 16/21 to 1.
            SetProgressSegment(static_cast<float>(low + kPhaseWidth * i / steps.size()),
                               static_cast<float>(low + kPhaseWidth * (i + 1) / steps.size()));
            const lists::VersionEntry* entry = entryOf(steps[i]);
            if (!entry)
                break;
            // Written before the step touches anything, so a cut-off step is planned again from
            // the version before it.
            if (!WriteResumeFile(m_installFolder, checkpoint)) {
                ErrorF("\"WriteResumeFile\" failed.");
                break;
            }
            if (entry->names.isEmpty())
                break;
            // The step's first archive carries its update list.
            if (!ExtractUpdateList(L + entry->names.front(), L + QStringLiteral("update.xml")))
                break;
            if (IsAborted())
                break;
            WaitWhilePaused();
            lists::UpdateFileQueue files;
            lists::PakPatchMap paks;
            if (!ParseUpdateList(L + QStringLiteral("update.xml"), launcherPath, installPath, files,
                                 paks))
                break;
            if (IsAborted())
                break;
            WaitWhilePaused();
            // A full install clears the game folder only once, before the first step that gets
            // this far.
            if (fullInstall && !gameFolderDeleted) {
                DeleteDir(gamePath);
                gameFolderDeleted = true;
                if (IsAborted())
                    break;
                WaitWhilePaused();
            }
            QStringList archives;
            for (const QString& name : entry->names)
                archives << L + name;
            // A failed step is followed by the full file check unless it was aborted. The loop
            // then ends and leaves the checkpoint in place.
            if (!RunPatch(archives, gamePath, files, paks, &torrentBytes, entry->full)) {
                if (!IsAborted())
                    FileCheckMain();
                break;
            }
            if (IsAborted())
                break;
            WaitWhilePaused();
            // Removed only after the step has succeeded. The next iteration writes it again with
            // the advanced version.
            RemoveResumeFile(m_installFolder);
            if (IsAborted())
                break;
            WaitWhilePaused();
            checkpoint = steps[i].version;
        }
    }

    // A loop that ended by break without an abort still goes on to the post-patch work and the
    // binary check.
    if (IsAborted())
        return;
    runMutex.Close();
    traceSetup("post");
    DoPostPatch(installPath);
    // Missing client binaries start the file check, which emits game ready itself when it passes.
    if (!CheckBin32Files(installPath))
        FileCheckMain();
    // InstallMain passes false and emits the signal itself.
    if (emitReady)
        emit SigGameReady();
}

quint64 LauncherThread::InstalledVersion(const QString& clientPath) {
    // The checkpoint of an interrupted step comes first: that step may already
    // have replaced the client with a newer one.
    quint64 installed = 0;
    // ReadResumeFile fails only when resume.dat cannot be opened. The client's file version is
    // then used, or 0 when that cannot be read either.
    if (!ReadResumeFile(m_installFolder, &installed) &&
        !util::GetFileVersion(clientPath, &installed))
        installed = 0;
    return installed;
}

bool LauncherThread::ReplaceMiniDownloader(const QString& download, const QString& mini,
                                           quint32 crc) {
    // Copied beside the program and renamed over it: a failed copy never
    // leaves the player without a mini downloader.
    if (crc == 0)
        throw UncheckableMiniDownloader();
    const QString temporary = mini + QStringLiteral(".new");
    // A leftover from an earlier run is removed first, because QFile::copy does not overwrite an
    // existing file.
    QFile::remove(temporary);
    CopyFile(download, temporary);
    // The copy itself is checked, so what gets renamed into place matches the listed CRC.
    if (!CheckFileCrc(temporary, crc)) {
        QFile::remove(temporary);
        if (IsAborted())
            return false; // an abort is no failure: no error line
        throw StepError(QStringLiteral("copying \"%1\" to \"%2\" failed.")
                            .arg(AbsolutePath(download), AbsolutePath(temporary)));
    }
    // Execute bits are added for every class of user, and the result is not checked.
    QFile::setPermissions(temporary, QFile::permissions(temporary) | QFileDevice::ExeOwner |
                                         QFileDevice::ExeUser | QFileDevice::ExeGroup |
                                         QFileDevice::ExeOther);
    // Moves the checked copy over mini. If that fails, the copy is removed and the step fails with
    // StepError.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(mini).constData()) != 0) {
        QFile::remove(temporary);
        throw StepError(QStringLiteral("copying \"%1\" to \"%2\" failed.")
                            .arg(AbsolutePath(download), AbsolutePath(mini)));
    }
    return true;
}

void LauncherThread::InstallMain() {
    // The folder is recorded before patching begins.
    Host().RecordInstallFolder(m_installFolder.absolutePath());
    PatchMain(false);
    emit SigGameReady();
}

void LauncherThread::FileCheckMain() {
    RunMutex runMutex;
    // The check uses the whole progress bar.
    SetProgressSegment(0.0f, 1.0f);
    // The check works on the install folder of the run, which is the
    // program's folder in both programs.
    const QString basePath = m_installFolder.absolutePath();
    const QString listPath = basePath + QStringLiteral("/launcher/filechk.xml");
    // The check list comes from the file server with CRC 0, so it is always fetched again, and it
    // is stored beside the other lists.
    if (!DownloadHttpFile(QUrl(FileServerUrl().toString() + QStringLiteral("filechk.xml")),
                          QFileInfo(listPath), 0))
        return;
    if (IsAborted())
        return;
    WaitWhilePaused();
    lists::ChkFileQueue files;
    lists::ChkPakMap paks;
    if (!ParseChkFileList(listPath, files, paks))
        return;
    if (IsAborted())
        return;
    WaitWhilePaused();
    // The base folder and its game subfolder are both handed to the check.
    const bool ok = RunFileCheck(basePath, basePath + QStringLiteral("/game/"), files, paks);
    runMutex.Close();
    if (ok)
        emit SigGameReady();
}
