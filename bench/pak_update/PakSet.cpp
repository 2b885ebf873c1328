/*
 * Creates a benchmark's game paks in folder_/game and makes repeatable lists of replacements for
 * them. Build writes pakCount_ paks through the engine's archive interface, filling each with
 * generated files until its size on disk reaches pakSize_. It records each pak's file names in
 * names_ and saves them to names.txt. Reuse reads paks_ and names_ back from that file instead of
 * building. MakeUpdates and MakeRound only read paks_ and names_, so Build or Reuse must have
 * succeeded first. ContentBytes supplies every file's bytes from a seed, so the same seed always
 * gives the same content.
 */
#include "PakSet.h"

#include "engine/PakWrappers.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <map>
#include <random>

PakSet::PakSet(QString folder, int pakCount, std::uint64_t pakSize)
    : folder_(std::move(folder)), pakCount_(pakCount), pakSize_(pakSize) {}

// Each byte comes from one xorshift step on a 64-bit state and is '0' plus the state's low six
// bits, so it is one of 64 characters from '0' to 'o'. The state starts from the scrambled seed
// plus one, so seed 0 starts at 1 rather than 0, a state the shifts would never leave.
QByteArray ContentBytes(std::size_t size, std::uint64_t seed) {
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>('0' + (state % 64));
    }
    return bytes;
}

bool PakSet::Build() {
    paks_.clear();
    // One name list per pak, filled in pak order, so names_[p] belongs to paks_[p].
    names_.assign(static_cast<std::size_t>(pakCount_), {});
    fileCount_ = 0;
    // Runs across all paks, so no two files of the set share a seed. It also sets each file's
    // size, 4096 + (seed × 7919) mod 32768; for example, seed 1 gives 12015 bytes.
    std::uint64_t seed = 1;
    for (int p = 0; p < pakCount_; ++p) {
        const QString pak = folder_ + QStringLiteral("/game/Data__%1.pak").arg(p + 1);
        // An old pak at this path is removed first, so the archive starts empty instead of adding
        // to earlier content.
        QFile::remove(pak);
        IArchive* archive = engine::OpenArchive(pak, true, false);
        if (archive == nullptr)
            return false;
        QStringList& names = names_[static_cast<std::size_t>(p)];
        // Files are added until the pak's size on disk reaches pakSize_. Their names spread over
        // 97 folders; for example, i = 150 gives Objects/53/file150.dat.
        for (int i = 0; static_cast<std::uint64_t>(QFileInfo(pak).size()) < pakSize_; ++i) {
            const QString name = QStringLiteral("Objects/%1/file%2.dat").arg(i % 97).arg(i);
            // Small files of 4 to 36 KiB.
            const QByteArray data = ContentBytes(4096 + (seed * 7919) % 32768, seed);
            ++seed;
            // The archive gets the path under folder_/game, while names keeps it relative, the
            // form that MakeUpdates hands on and that the update code joins back to folder/game.
            const QByteArray full = (folder_ + QStringLiteral("/game/") + name).toUtf8();
            if (archive->UpdateFile(full.constData(), data.constData(),
                                    static_cast<std::uint64_t>(data.size()), kArchiveMethodDeflate,
                                    1) != ArchiveResult::Ok) {
                (void)engine::CloseArchive(archive);
                return false;
            }
            names.append(name);
            ++fileCount_;
        }
        if (!engine::CloseArchive(archive))
            return false;
        paks_.append(pak);
    }
    // names.txt holds one line per pak: its path, then its file names, all separated by tabs.
    // Reuse reads it back.
    QFile list(folder_ + QStringLiteral("/game/names.txt"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&list);
    for (int p = 0; p < pakCount_; ++p)
        out << paks_[p] << '\t' << names_[static_cast<std::size_t>(p)].join(QLatin1Char('\t'))
            << '\n';
    return true;
}

bool PakSet::Reuse() {
    QFile list(folder_ + QStringLiteral("/game/names.txt"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    paks_.clear();
    names_.clear();
    fileCount_ = 0;
    QTextStream in(&list);
    while (!in.atEnd()) {
        QStringList fields = in.readLine().split(QLatin1Char('\t'));
        // A line needs the pak path and at least one name, and the pak must still exist. Pak sizes
        // and the names inside are not checked. On failure, the lines read before it stay in the
        // members.
        if (fields.size() < 2 || !QFileInfo::exists(fields.front()))
            return false;
        paks_.append(fields.takeFirst());
        fileCount_ += static_cast<std::uint64_t>(fields.size());
        names_.push_back(fields);
    }
    // True only when the file listed exactly as many paks as this set expects.
    return paks_.size() == pakCount_;
}

std::vector<PakSet::Update> PakSet::MakeUpdates(int count, int size) const {
    std::vector<Update> updates;
    for (int i = 0; i < count; ++i) {
        // Paks are taken in turn, and a name is picked by stepping 7901 through the pak's list;
        // for example, i = 3 with 1000 names gives 23703 mod 1000 = 703. Names can repeat when
        // count is large.
        const auto p = static_cast<std::size_t>(i % pakCount_);
        const QStringList& names = names_[p];
        const QString& name = names[static_cast<qsizetype>(
            (static_cast<std::uint64_t>(i) * 7901) % static_cast<std::uint64_t>(names.size()))];
        updates.push_back({paks_[static_cast<qsizetype>(p)], name,
                           ContentBytes(static_cast<std::size_t>(size),
                                        1000000 + static_cast<std::uint64_t>(i))});
    }
    return updates;
}

std::vector<PakSet::Update> PakSet::MakeRound(int round, int count) const {
    // Seeded by the round alone, so a round always gives the same list. Each pick draws pak, name,
    // size and content seed in that order, and changing that order changes every round.
    std::mt19937_64 random(static_cast<std::uint64_t>(round) * 104729 + 17);
    // One update per file: a file picked twice keeps its last content.
    std::map<std::pair<qsizetype, qsizetype>, std::size_t> picked;
    std::vector<Update> updates;
    for (int i = 0; i < count; ++i) {
        // Every pak needs at least one name, or the modulo below divides by zero.
        const auto p = static_cast<qsizetype>(random() % static_cast<std::uint64_t>(pakCount_));
        const QStringList& names = names_[static_cast<std::size_t>(p)];
        const auto n = static_cast<qsizetype>(random() % static_cast<std::uint64_t>(names.size()));
        const auto size = static_cast<std::size_t>(4096 + random() % 32768);
        Update update{paks_[p], names[n], ContentBytes(size, random())};
        // picked maps (pak, name index) to the position of that file's update. A repeat keeps the
        // first position but takes the new content, so the result may hold fewer than count
        // updates.
        const auto [slot, added] = picked.try_emplace({p, n}, updates.size());
        if (added)
            updates.push_back(std::move(update));
        else
            updates[slot->second] = std::move(update);
    }
    return updates;
}
