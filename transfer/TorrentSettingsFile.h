#pragma once

#include "transfer/TorrentSettings.h"

#include <QString>
#include <QStringList>

// What saving or loading "setting.ini" left out or ran into.
struct TorrentSettingsFileReport {
    // Keys whose setting this libtorrent no longer has, and on loading a
    // "disable_hash_checks" that would have turned the piece checks off.
    QStringList skippedKeys;
    // On loading: keys the file holds whose setting libtorrent keeps only
    // under its old name and no longer acts on. Their values are taken all
    // the same, so that a saved file loads back unchanged.
    QStringList keysWithoutEffect;
    // Why the file could not be written or read; empty when it could.
    QString problem;
};

// The group "torrent" of the operator's settings file, one key per session
// setting (see TorrentSettingKeys), written and read in the keys' order. The
// file lies in the current folder unless a path is given.
TorrentSettingsFileReport SaveTorrentSettings(const TorrentSettings& settings,
                                              const QString& path = QStringLiteral("setting.ini"));
// A key the file does not hold leaves its setting as it is.
TorrentSettingsFileReport LoadTorrentSettings(TorrentSettings& settings,
                                              const QString& path = QStringLiteral("setting.ini"));
