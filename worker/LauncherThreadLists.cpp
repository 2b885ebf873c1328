/*
 * Wraps the list readers for the worker. Each Parse method hands the absolute path to its reader,
 * which returns an empty string on success and error text otherwise. On error the text goes to
 * ErrorF and the method returns false. The server and version lists fill the worker's own members,
 * while the update and check lists fill containers that the caller passes in.
 */
#include "worker/LauncherThread.h"

#include "worker/ChkFileListReader.h"
#include "worker/LauncherFileListReader.h"
#include "worker/MessageTable.h"
#include "worker/ServerListReader.h"
#include "worker/UpdateListReader.h"
#include "worker/VersionListReader.h"

#include <QFileInfo>

namespace {

// Gives log lines the absolute path as UTF-8 bytes for LogF's %s.
QByteArray AbsoluteUtf8(const QString& path) {
    return QFileInfo(path).absoluteFilePath().toUtf8();
}

} // namespace

bool LauncherThread::ParseLauncherFileList(const QString& path, quint32* crc) {
    LogF("[parselauncherfilelist] (filepath) %s", AbsoluteUtf8(path).constData());
    quint32 listed = 0;
    const QString error = lists::ReadLauncherFileList(QFileInfo(path).absoluteFilePath(), listed);
    if (!error.isEmpty()) {
        ErrorF("\"ParseLauncherFileList\" - error: %s", error.toUtf8().constData());
        return false;
    }
    *crc = listed;
    return true;
}

bool LauncherThread::ParseServerList(const QString& path) {
    LogF("[parseserverlist] (filepath) %s", AbsoluteUtf8(path).constData());
    const QString error = lists::ReadServerList(QFileInfo(path).absoluteFilePath(), m_servers);
    if (!error.isEmpty()) {
        ErrorF("\"ParseServerList\" - error: %s", error.toUtf8().constData());
        return false;
    }
    return true;
}

bool LauncherThread::ParseVersionList(const QString& path) {
    LogF("[parseversionlist] (filepath) %s", AbsoluteUtf8(path).constData());
    const QString error =
        lists::ReadVersionList(QFileInfo(path).absoluteFilePath(), m_versionMap, m_startVersionMap);
    if (!error.isEmpty()) {
        ErrorF("\"ParseVersionList\" - error: %s", error.toUtf8().constData());
        return false;
    }
    return true;
}

bool LauncherThread::ParseUpdateList(const QString& path, const QString& sourceFolder,
                                     const QString& targetFolder, lists::UpdateFileQueue& files,
                                     lists::PakPatchMap& paks) {
    // The label is set before reading, since the update list is read between the steps of a patch.
    emit SigMessageLabel(GetMessageText(14));
    LogF("[parseupdatelist] (filepath) %s", AbsoluteUtf8(path).constData());
    const QString error = lists::ReadUpdateList(QFileInfo(path).absoluteFilePath(), sourceFolder,
                                                targetFolder, files, paks);
    if (!error.isEmpty()) {
        ErrorF("\"ParseUpdateList\" - error: %s", error.toUtf8().constData());
        return false;
    }
    return true;
}

bool LauncherThread::ParseChkFileList(const QString& path, lists::ChkFileQueue& files,
                                      lists::ChkPakMap& paks) {
    const QString error = lists::ReadChkFileList(QFileInfo(path).absoluteFilePath(), files, paks);
    if (!error.isEmpty()) {
        ErrorF("\"ParseChkFileList\" - error: %s", error.toUtf8().constData());
        return false;
    }
    return true;
}
