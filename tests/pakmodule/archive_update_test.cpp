// Archives opened for changes: updates and removals read back byte for byte
// by Python's zipfile, Info-ZIP and our own reader; cost in place; creation,
// refusal of what is not a zip, and commit failures reported.
#include "tests/pakmodule/PakFolderTest.h"
#include "tests/pakmodule/ZipReference.h"

#include "pakmodule/IArchive.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using namespace ziptest;

class ArchiveUpdate : public PakFolderTest {
protected:
    // Opens a pak through the module, by default with names taken relative to the pak's folder and
    // with creation allowed; a failure returns null and, when `error` is given, fills in the
    // reason.
    IArchive* Open(const QString& pak, unsigned flags = kArchiveRelativePaths | kArchiveCreate,
                   ArchiveOpenError* error = nullptr) {
        return pak_->OpenArchive(Local(pak).c_str(), flags, error);
    }

    // Adds or replaces one packed file, deflated at `level` unless a caller passes another level,
    // with the byte count taken from the QByteArray so that an empty buffer makes an empty entry.
    ArchiveResult Update(IArchive* archive, const QString& file, const QByteArray& data,
                         int level = 2) {
        return archive->UpdateFile(Local(file).c_str(), data.constData(),
                                   static_cast<std::uint64_t>(data.size()), kArchiveMethodDeflate,
                                   level);
    }

    // What our own reader gives for a packed file of a freshly mounted pak.
    QByteArray ReadBack(const QString& pak, const QString& file) {
        // Each call mounts and unmounts the pak on its own, so every read sees only what was
        // committed to disk. A failure comes back as a marker string instead of data, so it shows
        // up as a mismatch naming the member. A pak that fails to mount is never unmounted.
        if (!pak_->MountPak(Local(pak).c_str(), kPakMountFlags, 0))
            return "<not mounted>";
        QByteArray data;
        const PakFileHandle handle = pak_->OpenFile(Local(file).c_str(), "rb", 0);
        if (handle != 0) {
            // The buffer is sized from the module's own size for the entry; a read that returns
            // fewer bytes replaces the whole result with a marker.
            data.resize(static_cast<qsizetype>(pak_->FileSize(handle)));
            if (pak_->ReadFile(data.data(), 1, static_cast<std::size_t>(data.size()), handle) !=
                static_cast<std::size_t>(data.size()))
                data = "<short read>";
            pak_->CloseFile(handle);
        } else {
            data = "<missing>";
        }
        pak_->UnmountPak(Local(pak).c_str(), kPakMountFlags);
        return data;
    }
};

// Names given to the archive resolve against the pak's folder "game": case is ignored, backslashes
// are accepted, and a match keeps the stored spelling. All three readers must then agree with the
// expected map.
TEST_F(ArchiveUpdate, UpdatesAndRemovalsReadBackEverywhere) {
    std::map<std::string, QByteArray> content = {
        {"Data/keep.bin", RandomBytes(200000, 1)},
        {"Data/Replace.txt", TextBytes(5000, 2)},
        {"Data/remove.txt", TextBytes(3000, 3)},
        {"Levels/town.lvl", TextBytes(80000, 4)},
    };
    std::vector<Member> members;
    // The third Member field is false only for Data/keep.bin, so the Python archive mixes both
    // kinds of member.
    for (const auto& [name, data] : content)
        members.push_back({name, data, name != "Data/keep.bin"});
    WritePythonZip(Path("game/base.pak"), members);

    IArchive* archive = Open("game/base.pak");
    ASSERT_NE(archive, nullptr);
    // One buffer for every file, as the callers do: the archive copies at once.
    QByteArray buffer = TextBytes(7000, 10);
    EXPECT_EQ(Update(archive, "game/data/REPLACE.TXT", buffer), ArchiveResult::Ok);
    content["Data/Replace.txt"] = buffer; // keeps the spelling it had
    buffer = RandomBytes(12000, 11);
    EXPECT_EQ(Update(archive, "game/Data/New/added.bin", buffer), ArchiveResult::Ok);
    content["Data/New/added.bin"] = buffer;
    buffer = QByteArray();
    EXPECT_EQ(Update(archive, "game\\Data\\empty.txt", buffer), ArchiveResult::Ok);
    content["Data/empty.txt"] = buffer;
    // fill with a size resizes the now-empty buffer to ten 'x' bytes for the stored, level-0
    // entry.
    buffer.fill('x', 10);
    EXPECT_EQ(archive->UpdateFile(Local("game/stored.txt").c_str(), buffer.constData(), 10,
                                  kArchiveMethodStore, 0),
              ArchiveResult::Ok);
    content["stored.txt"] = QByteArray(10, 'x');
    EXPECT_EQ(archive->RemoveFile(Local("game/DATA/remove.txt").c_str()), ArchiveResult::Ok);
    content.erase("Data/remove.txt");
    // The removal is visible at once, under a different spelling than the one used to remove it,
    // and so is the addition under a changed case.
    EXPECT_EQ(archive->FindFile(Local("game/Data/remove.txt").c_str()), nullptr);
    EXPECT_NE(archive->FindFile(Local("game/data/new/ADDED.bin").c_str()), nullptr);
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    // A successful release leaves no journal beside the pak.
    EXPECT_FALSE(QFile::exists(Path("game/base.pak.journal")));

    ExpectPythonReads(Path("game/base.pak"), content);
    // "unzip -tq" tests every member's data and reports problems through a nonzero exit code.
    const ProcessResult unzip = RunProgram("unzip", {"-tq", Path("game/base.pak")});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString();
    for (const auto& [name, data] : content)
        EXPECT_EQ(ReadBack("game/base.pak", "game/" + QString::fromStdString(name)), data) << name;
}

// 400 members of 20000 random bytes each make an archive large enough that a full rewrite would be
// obvious in the size bound below.
TEST_F(ArchiveUpdate, CostsTheBytesChangedNotARewrite) {
    std::vector<Member> members;
    for (int i = 0; i < 400; ++i)
        members.push_back({"Data/file" + std::to_string(i) + ".bin", RandomBytes(20000, i), false});
    WritePythonZip(Path("base.pak"), members);
    const QByteArray before = ReadFile(Path("base.pak"));
    // The zip end-of-central-directory record is 22 bytes when no comment follows it. Its bytes 16
    // to 19 hold the central directory's offset as a little-endian 32-bit value, and everything
    // before that offset is entry data.
    const auto* end =
        reinterpret_cast<const unsigned char*>(before.constData()) + before.size() - 22;
    const qsizetype directoryOffset = end[16] | end[17] << 8 | end[18] << 16 | end[19] << 24;

    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    const QByteArray update = RandomBytes(10240, 999);
    EXPECT_EQ(Update(archive, "Data/file7.bin", update), ArchiveResult::Ok);
    EXPECT_EQ(archive->RemoveFile(Local("Data/file9.bin").c_str()), ArchiveResult::Ok);
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);

    const QByteArray after = ReadFile(Path("base.pak"));
    // Every byte of the old entries stays where it was; only the new entry
    // and the directory were written after them.
    EXPECT_EQ(after.left(directoryOffset), before.left(directoryOffset));
    // With the 10240-byte update, the file may grow by at most 10240 + 512 bytes, which leaves
    // room for a new directory but not a copy of the 8 MB of old entries.
    EXPECT_LE(after.size(), before.size() + update.size() + 512);
    std::map<std::string, QByteArray> expected;
    for (const Member& member : members)
        expected[member.name] = member.data;
    expected["Data/file7.bin"] = update;
    expected.erase("Data/file9.bin");
    ExpectPythonReads(Path("base.pak"), expected);
}

TEST_F(ArchiveUpdate, ReleaseWithoutChangesLeavesTheFileAlone) {
    WritePythonZip(Path("base.pak"), {{"a.txt", TextBytes(100, 1)}});
    const QByteArray before = ReadFile(Path("base.pak"));
    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    // The lookup with "A.txt" checks that FindFile ignores case. Neither a lookup nor a removal
    // that finds nothing counts as a change.
    EXPECT_NE(archive->FindFile(Local("A.txt").c_str()), nullptr);
    EXPECT_EQ(archive->RemoveFile(Local("missing.txt").c_str()), ArchiveResult::NotFound);
    EXPECT_EQ(archive->Release(1), ArchiveResult::Ok);
    // A release with nothing changed leaves the file byte for byte as it was.
    EXPECT_EQ(ReadFile(Path("base.pak")), before);
}

TEST_F(ArchiveUpdate, CreateFlagCreatesAMissingArchive) {
    ArchiveOpenError error = ArchiveOpenError::None;
    // Without kArchiveCreate, a missing pak is reported as Missing and no file is made.
    EXPECT_EQ(Open("none.pak", kArchiveRelativePaths, &error), nullptr);
    EXPECT_EQ(error, ArchiveOpenError::Missing);
    EXPECT_FALSE(QFile::exists(Path("none.pak")));

    IArchive* empty = Open("empty.pak", kArchiveRelativePaths | kArchiveCreate, &error);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(error, ArchiveOpenError::None);
    EXPECT_EQ(empty->Release(1), ArchiveResult::Ok);
    // A created archive that is released unchanged must still be a valid zip with no members.
    ExpectPythonReads(Path("empty.pak"), {});

    IArchive* filled = Open("sub/filled.pak");
    // Creation makes the pak file only, so a missing parent folder makes the open fail until
    // mkpath supplies it.
    EXPECT_EQ(filled, nullptr); // the folder is not created
    ASSERT_TRUE(QDir().mkpath(Path("sub")));
    filled = Open("sub/filled.pak");
    ASSERT_NE(filled, nullptr);
    // "sub/x/y.txt" is relative to the test folder; the entry is stored as "x/y.txt" because names
    // are taken relative to the pak's own folder.
    EXPECT_EQ(Update(filled, "sub/x/y.txt", "why"), ArchiveResult::Ok);
    EXPECT_EQ(filled->Release(1), ArchiveResult::Ok);
    ExpectPythonReads(Path("sub/filled.pak"), {{"x/y.txt", "why"}});
}

TEST_F(ArchiveUpdate, RefusesFilesThatAreNoZip) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray zip = [&] {
        WritePythonZip(Path("model.pak"), {{"a.txt", TextBytes(3000, 1)}});
        return ReadFile(Path("model.pak"));
    }();
    // The cases are plain text, an empty file, the model zip missing its last 10 bytes, and the
    // model zip missing its first 100 bytes. Each must be refused even with kArchiveCreate, which
    // must not overwrite an existing file.
    const Case cases[] = {
        {"text.pak", "a text file, not an archive"},
        {"zero.pak", {}},
        {"cut.pak", zip.left(zip.size() - 10)},
        {"headless.pak", zip.mid(100)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(Path(c.name), c.bytes));
        ArchiveOpenError error = ArchiveOpenError::None;
        EXPECT_EQ(Open(c.name, kArchiveRelativePaths | kArchiveCreate, &error), nullptr) << c.name;
        EXPECT_EQ(error, ArchiveOpenError::NotAnArchive) << c.name;
        EXPECT_EQ(ReadFile(Path(c.name)), c.bytes) << c.name; // left as it was
    }
}

TEST_F(ArchiveUpdate, NamesOutsideTheFolderAreNeverWritten) {
    ASSERT_TRUE(QDir().mkpath(Path("game")));
    IArchive* archive = Open("game/base.pak");
    ASSERT_NE(archive, nullptr);
    // "game" names the folder itself, and "gamer/x.txt" shares its leading characters but is a
    // sibling, so the check must compare whole path components. Each name is tried twice: relative
    // to the test folder through Update, and as a full path.
    for (const QString& outside : {Path("outside.txt"), Path("game/../outside.txt"), Path("game"),
                                   Path("gamer/x.txt"), QString("/etc/x.txt")}) {
        EXPECT_EQ(Update(archive, outside.mid(folder_.path().size() + 1), "x"),
                  ArchiveResult::BadPath)
            << outside.toStdString();
        EXPECT_EQ(
            archive->UpdateFile(outside.toStdString().c_str(), "x", 1, kArchiveMethodDeflate, 2),
            ArchiveResult::BadPath)
            << outside.toStdString();
        EXPECT_EQ(archive->FindFile(outside.toStdString().c_str()), nullptr);
    }
    EXPECT_EQ(Update(archive, "game/sub/../inside.txt", "in"), ArchiveResult::Ok);
    // A method value that the archive does not accept is refused as BadArguments rather than
    // stored.
    EXPECT_EQ(archive->UpdateFile(Local("game/a.txt").c_str(), "x", 1, 12, 2),
              ArchiveResult::BadArguments);
    EXPECT_EQ(archive->Release(1), ArchiveResult::Ok);
    ExpectPythonReads(Path("game/base.pak"), {{"inside.txt", "in"}});
}

TEST_F(ArchiveUpdate, StreamedFileArrivesInPieces) {
    WritePythonZip(Path("base.pak"), {{"old.txt", "old"}});
    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    const QByteArray data = RandomBytes(5 * 1024 * 1024 + 3, 4);
    const std::string name = Local("Big/stream.bin");
    const auto total = static_cast<std::uint64_t>(data.size());
    // A piece before BeginStreamedFile, a piece under another name, and a piece announcing a
    // different total are each refused without ending the stream that is open.
    EXPECT_EQ(archive->AppendStreamedPiece(name.c_str(), total, data.constData(), 1, -1),
              ArchiveResult::NoStream);
    ASSERT_EQ(archive->BeginStreamedFile(name.c_str(), total), ArchiveResult::Ok);
    EXPECT_EQ(
        archive->AppendStreamedPiece(Local("other.bin").c_str(), total, data.constData(), 1, -1),
        ArchiveResult::NoStream);
    EXPECT_EQ(archive->AppendStreamedPiece(name.c_str(), total + 1, data.constData(), 1, -1),
              ArchiveResult::BadArguments);
    const std::uint64_t piece = 1024 * 1024;
    // With a total of 5 MiB + 3 bytes (5242883) and pieces of 1 MiB (1048576), this makes six
    // appends: five full pieces and a last piece of 3 bytes. The entry only becomes findable after
    // the last one.
    for (std::uint64_t done = 0; done < total; done += piece) {
        EXPECT_EQ(archive->FindFile(name.c_str()), nullptr); // not there until complete
        const std::uint64_t size = std::min(piece, total - done);
        ASSERT_EQ(
            archive->AppendStreamedPiece(name.c_str(), total, data.constData() + done, size, -1),
            ArchiveResult::Ok);
    }
    EXPECT_NE(archive->FindFile(name.c_str()), nullptr);
    // Once the announced total is reached, the stream is closed and further pieces find no stream.
    EXPECT_EQ(archive->AppendStreamedPiece(name.c_str(), total, data.constData(), 1, -1),
              ArchiveResult::NoStream);

    // An unfinished stream is left out of the archive.
    ASSERT_EQ(archive->BeginStreamedFile(Local("half.bin").c_str(), 100), ArchiveResult::Ok);
    EXPECT_EQ(
        archive->AppendStreamedPiece(Local("half.bin").c_str(), 100, data.constData(), 50, -1),
        ArchiveResult::Ok);
    // 50 + 51 bytes exceeds the announced 100, so the second piece fails and half.bin never
    // completes; the release below must leave it out.
    EXPECT_EQ(
        archive->AppendStreamedPiece(Local("half.bin").c_str(), 100, data.constData(), 51, -1),
        ArchiveResult::WriteFailed); // beyond the announced size
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    ExpectPythonReads(Path("base.pak"), {{"old.txt", "old"}, {"Big/stream.bin", data}});
}

TEST_F(ArchiveUpdate, ASecondUpdaterOfTheSameArchiveIsRefused) {
    WritePythonZip(Path("base.pak"), {{"a.txt", "a"}});
    IArchive* first = Open("base.pak");
    ASSERT_NE(first, nullptr);
    ArchiveOpenError error = ArchiveOpenError::None;
    // While the first updater holds the pak, a second open for changes is refused as Unreadable.
    // Once the first is released, the pak can be opened again.
    EXPECT_EQ(Open("base.pak", kArchiveRelativePaths, &error), nullptr);
    EXPECT_EQ(error, ArchiveOpenError::Unreadable);
    EXPECT_EQ(first->Release(1), ArchiveResult::Ok);
    IArchive* again = Open("base.pak");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Release(1), ArchiveResult::Ok);
}

TEST_F(ArchiveUpdate, ReadOnlyArchiveRefusesChanges) {
    WritePythonZip(Path("base.pak"), {{"a.txt", "a"}});
    // kArchiveReadOnly allows lookups but makes both update and removal return ReadOnly without
    // touching the file.
    IArchive* archive = Open("base.pak", kArchiveRelativePaths | kArchiveReadOnly);
    ASSERT_NE(archive, nullptr);
    EXPECT_NE(archive->FindFile(Local("a.txt").c_str()), nullptr);
    EXPECT_EQ(Update(archive, "b.txt", "b"), ArchiveResult::ReadOnly);
    EXPECT_EQ(archive->RemoveFile(Local("a.txt").c_str()), ArchiveResult::ReadOnly);
    EXPECT_EQ(archive->Release(1), ArchiveResult::Ok);
    ExpectPythonReads(Path("base.pak"), {{"a.txt", "a"}});
}

// Limits the size of files this process may write for the life of the object.
class FileSizeLimit {
public:
    // With RLIMIT_FSIZE lowered, a write past the limit raises SIGXFSZ, which by default ends the
    // process. Ignoring the signal makes the write fail with EFBIG instead, so the module sees an
    // ordinary write error.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and then the previous SIGXFSZ handler, so later tests write without
    // limit.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// c.bin is already written into the pak when the limit is set to the file's current size, so only
// the release's new directory exceeds the limit. The failed commit must cut the new entry off
// again and undo the removal of a.txt.
TEST_F(ArchiveUpdate, AFailedCommitIsReportedAndTheOldArchiveStays) {
    WritePythonZip(Path("base.pak"),
                   {{"a.txt", TextBytes(4000, 1)}, {"b.txt", TextBytes(4000, 2)}});
    const QByteArray before = ReadFile(Path("base.pak"));
    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    const QByteArray added = RandomBytes(50000, 3);
    ASSERT_EQ(Update(archive, "c.bin", added), ArchiveResult::Ok);
    ASSERT_EQ(archive->RemoveFile(Local("a.txt").c_str()), ArchiveResult::Ok);
    {
        // The new entry is in the file; its directory no longer fits.
        const FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(Path("base.pak")).size()));
        EXPECT_EQ(archive->Release(1), ArchiveResult::WriteFailed);
    }
    EXPECT_EQ(ReadFile(Path("base.pak")), before);
    EXPECT_FALSE(QFile::exists(Path("base.pak.journal")));
    ExpectPythonReads(Path("base.pak"),
                      {{"a.txt", TextBytes(4000, 1)}, {"b.txt", TextBytes(4000, 2)}});
}

TEST_F(ArchiveUpdate, AFailedWriteIsReportedAndLeavesTheArchiveUsable) {
    WritePythonZip(Path("base.pak"), {{"a.txt", TextBytes(4000, 1)}});
    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    {
        // The limit allows 1000 more bytes, too few for 100000 random bytes that deflate cannot
        // shrink. The failed update must leave no entry behind, and the next update must still
        // succeed.
        const FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(Path("base.pak")).size() + 1000));
        EXPECT_EQ(Update(archive, "big.bin", RandomBytes(100000, 1)), ArchiveResult::WriteFailed);
    }
    EXPECT_EQ(archive->FindFile(Local("big.bin").c_str()), nullptr);
    EXPECT_EQ(Update(archive, "small.txt", "small"), ArchiveResult::Ok);
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    ExpectPythonReads(Path("base.pak"), {{"a.txt", TextBytes(4000, 1)}, {"small.txt", "small"}});
}

TEST_F(ArchiveUpdate, ACreatedArchiveThatCannotBeSavedIsRemoved) {
    IArchive* archive = Open("new.pak");
    ASSERT_NE(archive, nullptr);
    {
        // A zero limit makes every write fail, so neither the file nor its directory can be saved;
        // release must then delete the created pak and any journal.
        const FileSizeLimit limit(0);
        EXPECT_EQ(Update(archive, "a.txt", "a"), ArchiveResult::WriteFailed);
        EXPECT_EQ(archive->Release(1), ArchiveResult::WriteFailed);
    }
    EXPECT_FALSE(QFileInfo::exists(Path("new.pak")));
    EXPECT_FALSE(QFileInfo::exists(Path("new.pak.journal")));
}

TEST_F(ArchiveUpdate, ManyEntriesGetZip64Records) {
    IArchive* archive = Open("many.pak");
    ASSERT_NE(archive, nullptr);
    // 70000 is more than 65535, the largest entry count that fits the 16-bit fields of a classic
    // end record.
    const int count = 70000; // more than a 16-bit count holds
    for (int i = 0; i < count; ++i) {
        const QByteArray data = QByteArray::number(i);
        ASSERT_EQ(Update(archive, "f/" + QString::number(i), data, 0), ArchiveResult::Ok);
    }
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    // The script prints the member count, the last member's text, and testzip's result, which is
    // None when every member checks out.
    const ProcessResult python =
        RunPython("import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "print(len(z.namelist()), z.read('f/69999').decode(), z.testzip())\n",
                  {Path("many.pak")});
    EXPECT_EQ(python.out.trimmed(), "70000 69999 None") << python.err.toStdString();
    // "F/12345" checks that the module's own reader also finds entries case-insensitively in a
    // zip64 directory.
    EXPECT_EQ(ReadBack("many.pak", "F/12345"), "12345");
}

} // namespace
