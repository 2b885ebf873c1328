// A version step applied to the game paks: files added, replaced and removed
// over split parts, a new copy placed in the first part with room, a pak
// deleted with all its parts, and a full version copying every part whole.
#include "PatchTestSupport.h"

#include "worker/SplitPak.h"

#include <optional>

namespace {

using namespace pakpatch_test;
using lists::FileAction;
using Entries = std::map<QString, QByteArray>;

// A pad as large as the part size limit: a part made with it counts as full, so no new copy may be
// placed in it.
constexpr qint64 kFull = splitpak::kPartSizeLimit;

// Shared helpers for the patch-step tests: paths below the launcher and game folders of the
// fixture's install folder, update entries, a one-call patch run and a count of log lines.
class PatchPaksTest : public PakStepTest {
protected:
    // With the default empty name the result ends in "launcher/", which Entry uses as the prefix
    // of a source path.
    QString Launcher(const QString& name = {}) const {
        return folder.FilePath(QStringLiteral("launcher/") + name);
    }
    QString Game(const QString& name = {}) const {
        return folder.FilePath(QStringLiteral("game/") + name);
    }
    // The source is the name below launcher/ and the target is the same name directly below the
    // install folder. For "game/objects/a.txt" the source is launcher/game/objects/a.txt and the
    // target is <install>/game/objects/a.txt.
    lists::UpdateFileEntry Entry(FileAction action, const QString& name) const {
        return {action, 0, Launcher() + name, folder.Path() + u'/' + name};
    }

    // Runs RunPatch with an empty file queue and returns its result. paks is passed by reference,
    // so a test can check that the step emptied it. full selects the mode in which whole parts are
    // copied out of the archives.
    bool Patch(const QStringList& archives, const QString& gameFolder, lists::PakPatchMap& paks,
               bool full = false) {
        // Stays false when the callback is never run, so a step that did not run reads as a
        // failure.
        bool ok = false;
        lists::UpdateFileQueue files;
        qint64 totalBytes = 0;
        RunStep([&](StepWorker& w) {
            ok = w.RunPatch(archives, gameFolder, files, paks, &totalBytes, full);
        });
        return ok;
    }

    // Counts lines that contain text at least once; a line holding it twice still counts as one.
    int LogLinesWith(const QString& text) const {
        int count = 0;
        for (const QString& line : worker.Log().Lines())
            count += line.contains(text) ? 1 : 0;
        return count;
    }
};

// Part 0 is padded to the limit, so every copy the step writes has to land in part 1. At the same
// time, any older copy must leave whichever part held it, and deleted files must leave both parts.
TEST_F(PatchPaksTest, PackedFilesAreReplacedInTheFirstPartWithRoom) {
    struct Case {
        const char* name; // below game/objects/
        FileAction action;
        const char* inFullPart0; // held before the step; null: not held
        const char* inPart1;
        std::optional<QByteArray> content; // in the version archive
    };
    const Case cases[] = {
        {"new.txt", FileAction::Add, nullptr, nullptr, "brand new"},
        {"mod.txt", FileAction::Mod, "old mod", nullptr, "new mod"},
        {"readded.txt", FileAction::Add, "older copy", nullptr, "newer copy"},
        {"mod1.txt", FileAction::Mod, nullptr, "old in part 1", "new in part 1"},
        {"fresh.txt", FileAction::Mod, nullptr, nullptr, "held by no part"},
        {"empty.txt", FileAction::Add, nullptr, nullptr, QByteArray("")},
        {"del0.txt", FileAction::Del, "gone from part 0", nullptr, std::nullopt},
        {"del1.txt", FileAction::Del, nullptr, "gone from part 1", std::nullopt},
    };
    Entries part0{{"objects/keep0.txt", "kept"}};
    Entries part1{{"objects/keep1.txt", "kept too"}};
    Entries version;
    // A single pak entry gathers every case's file, so one step applies all eight actions to the
    // same split pak.
    lists::PakPatchEntry entry{FileAction::Mod, {}};
    // For "mod.txt": part 0 holds objects/mod.txt = "old mod", the version archive holds
    // game/objects/mod.txt = "new mod", and the entry targets game/objects/mod.txt.
    for (const Case& c : cases) {
        const QString packed = QStringLiteral("objects/") + c.name;
        if (c.inFullPart0)
            part0[packed] = c.inFullPart0;
        if (c.inPart1)
            part1[packed] = c.inPart1;
        // Deletions have no content, so the version archive does not hold them.
        if (c.content)
            version[QStringLiteral("game/") + packed] = *c.content;
        entry.files.push_back(Entry(c.action, QStringLiteral("game/") + packed));
    }
    MakePak(Game("data.pak"), part0, kFull); // no room left in part 0
    // Part 1 is made without padding, so it has room for every new copy.
    MakePak(Game("data__1.pak"), part1);
    MakePak(Launcher("v1.pak"), version);
    // The map is keyed by part 0's name alone; parts 1 and above are found from it.
    lists::PakPatchMap paks{{QStringLiteral("data.pak"), entry}};

    EXPECT_TRUE(Patch({Launcher("v1.pak")}, Game(), paks));

    EXPECT_TRUE(paks.empty());
    // Part 0 keeps only what the step left alone; every new copy went to
    // part 1, and no older copy stayed behind anywhere.
    Entries expected0{{"objects/keep0.txt", "kept"}, {kPadEntry, ""}};
    Entries expected1{{"objects/keep1.txt", "kept too"}};
    // Every case with content is expected in part 1. That includes readded.txt, whose older copy
    // left part 0, and fresh.txt, which no part held before.
    for (const Case& c : cases)
        if (c.content)
            expected1[QStringLiteral("objects/") + c.name] = *c.content;
    EXPECT_EQ(ReadPak(Game("data.pak")), expected0);
    EXPECT_EQ(ReadPak(Game("data__1.pak")), expected1);
    // Part 1 has room, so no new part is made.
    EXPECT_FALSE(QFileInfo::exists(Game("data__2.pak")));
    // Only the replaced file that no part held is worth a line.
    EXPECT_EQ(LogLinesWith(QStringLiteral("\"!deleted\" Cannot find file in archive.")), 1);
    EXPECT_FALSE(Mounted(Launcher("game/objects/new.txt")));
    EXPECT_TRUE(record.errors.empty());
    // Eight entries give (8, 8) as the last count: deletions are counted like additions.
    const int total = static_cast<int>(std::size(cases));
    EXPECT_EQ(record.counts.back(), std::make_pair(total, total));
}

// Each case lists the parts that exist before the step, with their padding, and names the part
// that must receive the new copy.
TEST_F(PatchPaksTest, ANewCopyLandsInTheFirstPartWithRoomElseInANewPart) {
    struct Part {
        const char* name;
        qint64 pad;
    };
    struct Case {
        const char* label;
        std::vector<Part> parts;
        const char* receiver;
    };
    // In "listing order decides", data__10.pak is listed before data__2.pak, so it receives the
    // copy although its number is higher. In "every part is full", the new part gets number 4, one
    // past the highest, and the gap at 2 stays.
    const Case cases[] = {
        {"no part yet", {}, "data.pak"},
        {"part 0 has room", {{"data.pak", 0}}, "data.pak"},
        {"part 0 is full", {{"data.pak", kFull}, {"data__1.pak", 0}}, "data__1.pak"},
        {"listing order decides",
         {{"data.pak", kFull}, {"data__2.pak", 0}, {"data__10.pak", 0}},
         "data__10.pak"},
        {"every part is full",
         {{"data.pak", kFull}, {"data__1.pak", kFull}, {"data__3.pak", kFull}},
         "data__4.pak"},
    };
    MakePak(Launcher("v1.pak"), {{"game/objects/new.txt", "new content"}});
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each layout gets a game folder of its own below the install folder.
        const QString game = folder.FilePath(QStringLiteral("game%1/").arg(index++));
        // data.pak is always checked, even when no part exists, and the receiver is appended so
        // that a newly made part is read too.
        QStringList names{"data.pak"};
        for (const Part& part : c.parts) {
            MakePak(game + part.name, {{"objects/other.txt", "other"}}, part.pad);
            names << part.name;
        }
        names << c.receiver;
        lists::PakPatchMap paks;
        paks[QStringLiteral("data.pak")] = {
            FileAction::Add,
            {{FileAction::Add, 0, Launcher("game/objects/new.txt"), game + "objects/new.txt"}}};

        EXPECT_TRUE(Patch({Launcher("v1.pak")}, game, paks));

        // Only the receiver may hold the new file, so a copy written to two parts fails the test.
        for (const QString& name : names) {
            const Entries held = ReadPak(game + name);
            const auto found = held.find(QStringLiteral("objects/new.txt"));
            if (name == QLatin1String(c.receiver)) {
                ASSERT_NE(found, held.end()) << name.toStdString();
                EXPECT_EQ(found->second, "new content");
            } else {
                EXPECT_EQ(found, held.end()) << name.toStdString();
            }
        }
    }
}

// database.pak starts with the same letters but is not a part of data.pak, so it must survive the
// deletion of every part.
TEST_F(PatchPaksTest, DeletingAPakRemovesEveryPart) {
    for (const char* name : {"data.pak", "data__1.pak", "data__2.pak", "database.pak"})
        MakePak(Game(name), {{"objects/a.txt", name}});
    // The version archive holds no game files: a deletion takes nothing from it.
    MakePak(Launcher("v1.pak"), {{"update.xml", "<update/>"}});
    lists::PakPatchMap paks;
    paks[QStringLiteral("data.pak")] = {FileAction::Del,
                                        {Entry(FileAction::Del, "game/objects/a.txt"),
                                         Entry(FileAction::Del, "game/objects/b.txt")}};

    EXPECT_TRUE(Patch({Launcher("v1.pak")}, Game(), paks));

    for (const char* gone : {"data.pak", "data__1.pak", "data__2.pak"})
        EXPECT_FALSE(QFileInfo::exists(Game(gone))) << gone;
    EXPECT_EQ(ReadPak(Game("database.pak")), (Entries{{"objects/a.txt", "database.pak"}}));
    // b.txt was held by no part, yet both entries are counted.
    EXPECT_EQ(record.counts.back(), std::make_pair(2, 2));
}

// The step reports failure, yet no error record and no error line appear, only one log line naming
// the part. The part on disk keeps both files, so nothing of the removal reached it.
TEST_F(PatchPaksTest, APartThatCannotBeSavedFailsTheStep) {
    const Entries before{{"objects/a.txt", "a"}, {"objects/keep.txt", "kept"}};
    MakePak(Game("data.pak"), before);
    MakePak(Launcher("v1.pak"), {{"update.xml", "<update/>"}});
    lists::PakPatchMap paks;
    paks[QStringLiteral("data.pak")] = {FileAction::Mod,
                                        {Entry(FileAction::Del, "game/objects/a.txt")}};
    // Once the file is removed and before the part is saved, a folder takes
    // the name of the journal that the save writes first.
    const QString journal = Game("data.pak.journal");
    // A direct connection runs the slot on the worker thread inside the emit, so the folder exists
    // before the worker goes on to save.
    QObject::connect(
        &worker, &LauncherThread::SigCountText, &worker,
        [&](int done, int total) {
            // (1, 1) is the count after the only entry is handled.
            if (done == 1 && total == 1)
                QDir().mkpath(journal);
        },
        Qt::DirectConnection);

    EXPECT_FALSE(Patch({Launcher("v1.pak")}, Game(), paks));

    EXPECT_TRUE(QFileInfo(journal).isDir());
    EXPECT_TRUE(record.errors.empty());
    EXPECT_FALSE(LogHasErrorLine());
    EXPECT_EQ(LogLinesWith(QStringLiteral("RunPatch: the changes to \"%1\" could not be saved")
                               .arg(Game("data.pak"))),
              1);
    // The folder is removed before the part is read back, leaving the install folder as the test
    // found it.
    QDir(journal).removeRecursively();
    EXPECT_EQ(ReadPak(Game("data.pak")), before);
    EXPECT_FALSE(Mounted(Launcher("update.xml")));
}

TEST_F(PatchPaksTest, AFullVersionCopiesEveryPartWholeAndDropsStaleParts) {
    // One byte more than four over the read buffer size, so the copy needs more than one buffer.
    // The pattern repeats every 253 bytes and does not line up with the buffer, so a repeated or
    // misplaced chunk shows in the comparison.
    QByteArray big(LauncherThread::kReadBufferSize + 5, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 13 % 253);
    // The first archive that holds a part gives it, whichever is mounted.
    MakePak(Launcher("v1.pak"), {{"game/base.pak", "part 0 from v1"}});
    MakePak(Launcher("v2.pak"), {{"game/base.pak", "part 0 from v2"},
                                 {"game/base__1.pak", big},
                                 {"game/base__2.pak", "part 2"}});
    // base__3.pak and base__7.pak come from no archive and are expected removed; other.pak is not
    // a part of base.pak and is expected untouched.
    for (const char* name : {"base.pak", "base__1.pak", "base__3.pak", "base__7.pak", "other.pak"})
        WriteFile(Game(name), QByteArray("before: ") + name);
    lists::PakPatchMap paks;
    // The expected files come only from the archives; the two entries show up in the final count
    // of (2, 2).
    paks[QStringLiteral("base.pak")] = {FileAction::Add,
                                        {Entry(FileAction::Add, "game/objects/a.txt"),
                                         Entry(FileAction::Mod, "game/objects/b.txt")}};

    // Archives are given in the order v1, v2, which decides that base.pak comes from v1.
    EXPECT_TRUE(Patch({Launcher("v1.pak"), Launcher("v2.pak")}, Game(), paks, true));

    struct Expected {
        const char* name;
        std::optional<QByteArray> content; // nullopt: removed
    };
    const Expected expected[] = {
        {"base.pak", QByteArray("part 0 from v1")},
        {"base__1.pak", big},
        {"base__2.pak", QByteArray("part 2")},
        {"base__3.pak", std::nullopt},
        {"base__7.pak", std::nullopt},
        {"other.pak", QByteArray("before: other.pak")},
    };
    for (const Expected& e : expected) {
        if (e.content)
            EXPECT_EQ(ReadFile(Game(e.name)), *e.content) << e.name;
        else
            EXPECT_FALSE(QFileInfo::exists(Game(e.name))) << e.name;
    }
    EXPECT_TRUE(paks.empty());
    EXPECT_EQ(record.counts.back(), std::make_pair(2, 2));
    EXPECT_FALSE(Mounted(Launcher("game/base.pak")));
    EXPECT_TRUE(record.errors.empty());
}

} // namespace
