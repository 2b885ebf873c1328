#pragma once

#include "worker/FileAction.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <deque>
#include <map>
#include <vector>

namespace lists {

// One version of the game (or the start version): its archives in list order.
struct VersionEntry {
    QStringList names;
    QList<quint32> crcs;
    bool full = false;
};
// Keyed by the 64-bit version number, ascending.
using VersionMap = std::map<quint64, VersionEntry>;

// A plain file of an update step: source inside the mounted version archive,
// target in the install folder.
struct UpdateFileEntry {
    FileAction action;
    quint32 crc;
    QString source;
    QString target;
};
using UpdateFileQueue = std::deque<UpdateFileEntry>;

struct PakPatchEntry {
    FileAction action;
    UpdateFileQueue files;
};
// Keyed by the pak name; QString orders by UTF-16 code units.
using PakPatchMap = std::map<QString, PakPatchEntry>;

// A file of the check-file list with the repair pak that carries it.
struct ChkFileEntry {
    FileAction action;
    quint32 crc;
    QString sourceName;
    QString targetName;
    QString pakName;
};
using ChkFileQueue = std::deque<ChkFileEntry>;

struct ChkPakEntry {
    FileAction action;
    ChkFileQueue files;
};
using ChkPakMap = std::map<QString, ChkPakEntry>;

// The version servers in list order and the file server of the file check.
struct ServerList {
    std::vector<QUrl> servers;
    QUrl fileServer;
};

} // namespace lists
