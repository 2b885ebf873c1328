#pragma once

// The fixture of the tests that stop an archive update halfway: a pak
// written by Python, the update a helper process makes to it
// (UpdateChild.h), and what the archive reads afterwards.

#include "tests/pakmodule/PakFolderTest.h"
#include "tests/pakmodule/UpdateChild.h"
#include "tests/pakmodule/ZipReference.h"

#include "pakmodule/IArchive.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ziptest {

using Content = std::map<std::string, QByteArray>;

enum class Reopen { Mount, Update };

inline void PrintTo(Reopen how, std::ostream* out) {
    *out << (how == Reopen::Mount ? "mounted" : "opened for changes");
}

class ArchiveCrashTest : public PakFolderTest {
protected:
    void SetUp() override {
        PakFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(Path("game")));
        ASSERT_TRUE(WriteFile(Path("sources/replace.bin"), replaced_));
        ASSERT_TRUE(WriteFile(Path("sources/stream.bin"), streamed_));
        ASSERT_TRUE(WriteFile(Path("sources/new.txt"), added_));
    }

    static QString Journal(const QString& pak) { return pak + ".journal"; }

    Content Original() const {
        return {{"keep.bin", RandomBytes(100000, 1)},
                {"Data/replace.bin", RandomBytes(50000, 2)},
                {"Data/remove.txt", TextBytes(30000, 3)},
                {"Levels/town.lvl", TextBytes(200000, 4)}};
    }

    // Writes the original archive with Python; its bytes.
    QByteArray WriteOriginal(const QString& pak) {
        std::vector<Member> members;
        for (const auto& [name, data] : Original())
            members.push_back({name, data, name != "keep.bin"});
        WritePythonZip(pak, members);
        return ReadFile(pak);
    }

    // Replaces a file by one far beyond a write buffer, streams in another,
    // removes one and adds one.
    QStringList UpdateCommands() const {
        QStringList commands{"open"};
        commands << "put"
                 << "Data/replace.bin" << Path("sources/replace.bin");
        commands << "stream"
                 << "Big/stream.bin" << Path("sources/stream.bin");
        commands << "remove"
                 << "Data/remove.txt";
        commands << "put"
                 << "Data/new.txt" << Path("sources/new.txt");
        commands << "release";
        return commands;
    }

    // Removes two entries and puts a new one: the space they leave makes the
    // release compact the archive.
    QStringList CompactionCommands() const {
        return {"open",
                "remove",
                "keep.bin",
                "remove",
                "Levels/town.lvl",
                "put",
                "Data/new.txt",
                Path("sources/new.txt"),
                "release"};
    }

    Content Updated() const {
        Content content = Original();
        content["Data/replace.bin"] = replaced_;
        content["Big/stream.bin"] = streamed_;
        content.erase("Data/remove.txt");
        content["Data/new.txt"] = added_;
        return content;
    }

    // `environment`: NAME=value variables of the helper beside the inherited ones.
    void ExpectKilled(const std::string& at, const QString& pak, const QStringList& commands,
                      const std::vector<std::string>& environment = {}) {
        const ChildEnd end = RunUpdateChild(ChildSetting{at, environment, {}}, pak, commands);
        EXPECT_EQ(end.signal, SIGKILL) << at << " not reached; exit code " << end.exitCode;
    }

    // The module's next open of the archive, for reading or for changes.
    void OpenAgain(Reopen how, const QString& pak) {
        const std::string path = pak.toStdString();
        if (how == Reopen::Mount) {
            ASSERT_TRUE(pak_->MountPak(path.c_str(), kPakMountFlags, 0));
            EXPECT_TRUE(pak_->UnmountPak(path.c_str(), kPakMountFlags));
        } else {
            IArchive* archive = pak_->OpenArchive(path.c_str(), kArchiveRelativePaths, nullptr);
            ASSERT_NE(archive, nullptr);
            EXPECT_EQ(archive->Release(1), ArchiveResult::Ok);
        }
    }

    // Python and our reader both read exactly `expected`.
    void ExpectReads(const QString& pak, const Content& expected) {
        ExpectPythonReads(pak, expected);
        const std::string path = pak.toStdString();
        ASSERT_TRUE(pak_->MountPak(path.c_str(), kPakMountFlags, 0));
        const QString folder = QFileInfo(pak).absolutePath() + "/";
        for (const auto& [name, data] : expected) {
            const std::string file = (folder + QString::fromStdString(name)).toStdString();
            const PakFileHandle handle = pak_->OpenFile(file.c_str(), "rb", 0);
            ASSERT_NE(handle, 0u) << name;
            QByteArray read(static_cast<qsizetype>(pak_->FileSize(handle)), '\0');
            EXPECT_EQ(pak_->ReadFile(read.data(), 1, static_cast<std::size_t>(read.size()), handle),
                      static_cast<std::size_t>(read.size()));
            pak_->CloseFile(handle);
            EXPECT_EQ(read, data) << name;
        }
        EXPECT_TRUE(pak_->UnmountPak(path.c_str(), kPakMountFlags));
    }

    const QByteArray replaced_ = RandomBytes(3 * 1024 * 1024, 5);
    const QByteArray streamed_ = RandomBytes(5 * 1024 * 1024 / 2, 6);
    const QByteArray added_ = TextBytes(5000, 7);
};

} // namespace ziptest
