/*
 * Writes and reads the "torrent" group of an INI file through QSettings, walking
 * TorrentSettingKeys in order; each call returns a report of skipped keys, keys without effect and
 * any file-level problem. Saving skips keys this libtorrent lacks; loading also passes over keys
 * absent from the file without noting them and refuses a value that turns hash checks off.
 */
#include "transfer/TorrentSettingsFile.h"

#include <QSettings>

#include <cstring>

namespace {

const QString kGroup = QStringLiteral("torrent");

QString StatusProblem(const QSettings& file, const char* what) {
    switch (file.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("\"%1\" could not be %2").arg(file.fileName(), QLatin1String(what));
    case QSettings::FormatError:
        return QStringLiteral("\"%1\" is no settings file").arg(file.fileName());
    }
    return {};
}

// Piece checks are what keeps a damaged or forged archive out of the game.
bool TurnsOffHashChecks(const TorrentSettingKey& key, const QVariant& value) {
    return std::strcmp(key.name, "disable_hash_checks") == 0 && value.toBool();
}

} // namespace

TorrentSettingsFileReport SaveTorrentSettings(const TorrentSettings& settings,
                                              const QString& path) {
    TorrentSettingsFileReport report;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(kGroup);
    for (const TorrentSettingKey& key : TorrentSettingKeys()) {
        if (!TorrentSettings::Knows(key)) {
            report.skippedKeys << QString::fromLatin1(key.name);
            continue;
        }
        file.setValue(QLatin1String(key.name), settings.Value(key));
    }
    file.endGroup();
    // sync writes the file now, so status() reflects the outcome before the report is built.
    file.sync();
    report.problem = StatusProblem(file, "written");
    return report;
}

TorrentSettingsFileReport LoadTorrentSettings(TorrentSettings& settings, const QString& path) {
    TorrentSettingsFileReport report;
    QSettings file(path, QSettings::IniFormat);
    // A read problem is reported, yet whatever keys could be read are still applied.
    report.problem = StatusProblem(file, "read");
    file.beginGroup(kGroup);
    for (const TorrentSettingKey& key : TorrentSettingKeys()) {
        const QString name = QLatin1String(key.name);
        if (!file.contains(name))
            continue;
        const QVariant value = file.value(name);
        if (!TorrentSettings::Knows(key) || TurnsOffHashChecks(key, value)) {
            report.skippedKeys << name;
            continue;
        }
        settings.SetValue(key, value);
        // Keys without effect are still applied and also listed in the report.
        if (!key.hasEffect)
            report.keysWithoutEffect << name;
    }
    file.endGroup();
    return report;
}
