#pragma once

#include "tests/samplegame/InstalledGame.h"
#include "tests/samplegame/ZipEntries.h"
#include "worker/UpdateListReader.h"

#include <QTemporaryFile>

#include <algorithm>
#include <vector>

// Applies a version step to an InstalledGame by the patcher's rules, from the
// step's archives alone: the update list of the first archive says what
// changes. Plain files are replaced or deleted; a full version's paks are
// copied whole, part by part, from "game/" in the archives; otherwise a
// pak marked del loses every part, and each modified or deleted packed file
// leaves the first listed part that holds it while each added or modified one
// goes to the first listed part with room.
class InstallReplay {
public:
    explicit InstallReplay(InstalledGame& game) : game_(game) {}

    // archives: the contents of the step's archives in version list order.
    // Returns the error text, empty when the step applied.
    QString Apply(const std::vector<ZipContent>& archives, bool full) {
        lists::UpdateFileQueue files;
        lists::PakPatchMap paks;
        if (QString error = ReadUpdateList(archives, files, paks); !error.isEmpty())
            return error;
        for (const lists::UpdateFileEntry& entry : files) {
            const QString name = NameOf(entry);
            game_.files.erase(name);
            if (entry.action == lists::FileAction::Del)
                continue;
            const QByteArray* bytes = Find(archives, name);
            if (bytes == nullptr)
                return QStringLiteral("no archive holds the file %1").arg(name);
            game_.files[name] = *bytes;
        }
        for (const auto& [pakName, entry] : paks) {
            QString error;
            if (full)
                error = CopyParts(archives, pakName);
            else if (entry.action == lists::FileAction::Del)
                game_.paks.erase(pakName);
            else
                error = Patch(archives, pakName, entry.files);
            if (!error.isEmpty())
                return error;
        }
        return {};
    }

private:
    static constexpr qint64 kPartLimit = 209715200;
    static constexpr quint32 kMaxParts = 512;

    // The update list is read with empty source and target folders, so each
    // entry names its file as "/" followed by the list's name.
    static QString NameOf(const lists::UpdateFileEntry& entry) { return entry.target.mid(1); }

    static QString ReadUpdateList(const std::vector<ZipContent>& archives,
                                  lists::UpdateFileQueue& files, lists::PakPatchMap& paks) {
        const QByteArray* list =
            archives.empty() ? nullptr : ZipEntries::Find(archives.front(), "update.xml");
        if (list == nullptr)
            return QStringLiteral("the first archive holds no update list");
        QTemporaryFile file;
        if (!file.open() || file.write(*list) != list->size() || !file.flush())
            return QStringLiteral("cannot write the update list");
        return lists::ReadUpdateList(file.fileName(), QString(), QString(), files, paks);
    }

    // The first archive, in list order, that holds name.
    static const QByteArray* Find(const std::vector<ZipContent>& archives, const QString& name) {
        for (const ZipContent& archive : archives)
            if (const QByteArray* bytes = ZipEntries::Find(archive, name))
                return bytes;
        return nullptr;
    }

    QString CopyParts(const std::vector<ZipContent>& archives, const QString& pakName) {
        InstalledGame::GamePak& pak = game_.paks[pakName];
        for (quint32 number = 0; number < kMaxParts; ++number) {
            const QString part = InstalledGame::PartPath(pakName, number);
            const QByteArray* bytes = Find(archives, part);
            if (bytes == nullptr)
                break;
            std::optional<ZipContent> content = ZipEntries::Read(*bytes);
            if (!content)
                return QStringLiteral("the carried part %1 is no zip").arg(part);
            pak[number] = std::move(*content);
        }
        return {};
    }

    // Part 0 first, then the other parts by file name ignoring case.
    static std::vector<quint32> ListedParts(const QString& pakName,
                                            const InstalledGame::GamePak& pak) {
        std::vector<quint32> numbers;
        for (const auto& [number, part] : pak)
            if (number != 0)
                numbers.push_back(number);
        std::sort(numbers.begin(), numbers.end(), [&](quint32 a, quint32 b) {
            return InstalledGame::PartPath(pakName, a)
                       .compare(InstalledGame::PartPath(pakName, b), Qt::CaseInsensitive) < 0;
        });
        numbers.insert(numbers.begin(), 0);
        return numbers;
    }

    static bool RemoveFrom(InstalledGame::PakPart& part, const QString& stored) {
        for (auto it = part.begin(); it != part.end(); ++it) {
            if (it->first.compare(stored, Qt::CaseInsensitive) == 0) {
                part.erase(it);
                return true;
            }
        }
        return false;
    }

    QString Patch(const std::vector<ZipContent>& archives, const QString& pakName,
                  const lists::UpdateFileQueue& files) {
        InstalledGame::GamePak& pak = game_.paks[pakName];
        const QString folder = InstalledGame::PakFolder(pakName) + u'/';
        for (const lists::UpdateFileEntry& entry : files) {
            const QString name = NameOf(entry);
            if (!name.startsWith(folder, Qt::CaseInsensitive))
                return QStringLiteral("%1 lies outside the folder of %2").arg(name, pakName);
            const QString stored = name.mid(folder.size());
            if (entry.action == lists::FileAction::Mod || entry.action == lists::FileAction::Del) {
                for (quint32 number : ListedParts(pakName, pak))
                    if (pak.count(number) != 0 && RemoveFrom(pak[number], stored))
                        break;
            }
            if (entry.action == lists::FileAction::Del)
                continue;
            const QByteArray* bytes = Find(archives, name);
            if (bytes == nullptr)
                return QStringLiteral("no archive holds the packed file %1").arg(name);
            qint64 size = bytes->size();
            for (const auto& [packed, content] : pak[0])
                size += content.size();
            if (size >= kPartLimit)
                return QStringLiteral("%1 would need a new part").arg(name);
            RemoveFrom(pak[0], stored);
            pak[0][stored] = *bytes;
        }
        return {};
    }

    InstalledGame& game_;
};
