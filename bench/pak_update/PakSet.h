#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The benchmark's set of game paks: each filled with many small files until
// it reaches its size, written through the module's archive interface.
class PakSet {
public:
    struct Update {
        QString pak;  // full path of the game pak
        QString name; // name inside the pak
        QByteArray data;
    };

    PakSet(QString folder, int pakCount, std::uint64_t pakSize);

    // Builds the paks; false when a pak could not be written. The names of
    // their files are kept in the folder, so that a later run can Reuse them.
    bool Build();
    // Takes the paks of an earlier run in the same folder; false when there are none.
    bool Reuse();
    const QStringList& Paks() const { return paks_; }
    std::uint64_t FileCount() const { return fileCount_; }

    // `count` replacements of existing files, `size` bytes each, spread over the paks.
    std::vector<Update> MakeUpdates(int count, int size) const;
    // Round `round` of a long run: `count` replacements of files picked at
    // random, of 4 to 36 KiB each like the paks' own, spread over the paks.
    std::vector<Update> MakeRound(int round, int count) const;

private:
    QString folder_;
    int pakCount_;
    std::uint64_t pakSize_;
    QStringList paks_;
    std::vector<QStringList> names_;
    std::uint64_t fileCount_ = 0;
};

// Game-like content: bytes from a small alphabet, which deflate packs to
// about three quarters of their size.
QByteArray ContentBytes(std::size_t size, std::uint64_t seed);
