// The file check against repair paks served by the publisher on 127.0.0.1:
// missing and damaged plain and packed files restored, each repair pak
// fetched once, and the failures that remove the client or lose nothing.
#include "PatchTestSupport.h"

#include "tests/transfer/PublisherProcess.h"
#include "worker/MessageTable.h"
#include "worker/SplitPak.h"

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace pakpatch_test;
using lists::FileAction;
using testing_support::PublisherProcess;
using Entries = std::map<QString, QByteArray>;

// Padding a part by this much brings it to splitpak::kPartSizeLimit, so the check treats that part
// as having no room left and places a restored file in a later part.
constexpr qint64 kFull = splitpak::kPartSizeLimit;
// The single error line of a check that fails for a reason other than its download; a failed
// download leaves its own line in its place.
const QString kFailedLine = QStringLiteral("\"RunFileCheck\" failed.");

// The install folder lies below the current folder, so that only paths
// built from the folder the check is given find its files.
class FileCheckTest : public PakStepTest {
protected:
    FileCheckTest() {
        QDir().mkpath(Server());
        publisher.emplace(Server().toStdString());
        const QString list =
            QStringLiteral("<serverlist><server url=\"http://127.0.0.1/v/\"/>"
                           "<file_server url=\"http://127.0.0.1/files/\" port=\"%1\"/>"
                           "</serverlist>")
                .arg(publisher->Port());
        WriteFile(folder.FilePath("serverlist.xml"), list.toUtf8());
        EXPECT_TRUE(worker.ParseServerList(folder.FilePath("serverlist.xml")));
    }

    // Repair paks lie under "server/files/", which matches the "/files/" path of the file server's
    // url.
    QString Server(const QString& name = {}) const {
        return folder.FilePath(QStringLiteral("server/") + name);
    }
    // Paths below "inst/", the install folder that each check is given; the current folder itself
    // stays outside it.
    QString Install(const QString& name = {}) const {
        return folder.FilePath(QStringLiteral("inst/") + name);
    }
    // Puts a repair pak on the file server.
    void Serve(const QString& pakName, const Entries& entries) {
        MakePak(Server(QStringLiteral("files/") + pakName), entries);
    }
    // A list entry to add `name` whose expected CRC is that of `content`, to be taken from
    // `pakName`; an empty pakName gives an entry with no repair pak.
    static lists::ChkFileEntry Entry(const QString& name, const QByteArray& content,
                                     const QString& pakName) {
        return {FileAction::Add, Crc(content), name, name, pakName};
    }

    // The check runs on the worker's thread through RunStep. The queue and the map are passed by
    // reference, so a test can see afterwards which entries were left in them (none after success,
    // one after a failure).
    bool Check(lists::ChkFileQueue& files, lists::ChkPakMap& paks) {
        bool ok = false;
        RunStep([&](StepWorker& w) {
            ok = w.RunFileCheck(Install(), Install(QStringLiteral("game/")), files, paks);
        });
        return ok;
    }

    // A log line counts once whatever it holds, since the bool from contains is added as 0 or 1;
    // tests use the count to prove a repair pak was fetched exactly once, or never.
    int Requests(const QString& pakName) const {
        int count = 0;
        for (const std::string& line : publisher->LogLines())
            count += QString::fromStdString(line).contains(QStringLiteral("/files/") + pakName);
        return count;
    }

    std::optional<PublisherProcess> publisher;
};

// A broken part 1 of "data.pak" beside a sound part 0: the list names "a.txt"
// and "b.txt" in the pak, both in "repair.pak".
class BrokenPartTest : public FileCheckTest {
protected:
    // Part 0 of "data.pak" holds only "objects/other.txt", while the list wants a and b in that
    // pak; each test then breaks part 1 in its own way.
    BrokenPartTest() {
        Serve("repair.pak", {{"game/objects/a.txt", a}, {"game/objects/b.txt", b}});
        MakePak(Install("game/data.pak"), {{"objects/other.txt", "other"}});
        paks["data.pak"] = {FileAction::Add,
                            {Entry("game/objects/a.txt", a, "repair.pak"),
                             Entry("game/objects/b.txt", b, "repair.pak")}};
    }

    // Part 1 is gone and part 0 holds its files again, from one request.
    void ExpectPartReplacedByRepair() {
        EXPECT_FALSE(QFileInfo::exists(Install("game/data__1.pak")));
        // The list names "game/objects/..." and the pak lies in "game/", so the entries appear in
        // the pak without the "game/" prefix.
        EXPECT_EQ(
            ReadPak(Install("game/data.pak")),
            (Entries{{"objects/other.txt", "other"}, {"objects/a.txt", a}, {"objects/b.txt", b}}));
        EXPECT_EQ(Requests("repair.pak"), 1);
        EXPECT_TRUE(record.errors.empty());
    }

    const QByteArray a = "right a";
    const QByteArray b = "right b";
    lists::ChkFileQueue files;
    lists::ChkPakMap paks;
};

// c.txt already has the right CRC, so the repair pak's "never taken" copy must not replace it,
// while a and b both come from a single fetch.
TEST_F(FileCheckTest, MissingPlainFilesComeOutOfOneRepairPak) {
    const QByteArray a = "restored a";
    const QByteArray b = "restored client library";
    const QByteArray c = "already right";
    Serve("repair1.pak", {{"a.txt", a}, {"Bin32/b.dll", b}, {"c.txt", "never taken"}});
    WriteFile(Install("c.txt"), c);
    lists::ChkFileQueue files{Entry("a.txt", a, "repair1.pak"),
                              Entry("Bin32/b.dll", b, "repair1.pak"),
                              Entry("c.txt", c, "repair1.pak")};
    lists::ChkPakMap paks;

    EXPECT_TRUE(Check(files, paks));

    EXPECT_TRUE(files.empty());
    EXPECT_EQ(ReadFile(Install("a.txt")), a);
    EXPECT_EQ(ReadFile(Install("Bin32/b.dll")), b);
    EXPECT_EQ(ReadFile(Install("c.txt")), c);
    // Nothing is written relative to the current folder, which proves that the paths are built
    // from the install folder.
    EXPECT_FALSE(QFileInfo::exists(folder.FilePath("a.txt")));
    EXPECT_EQ(publisher->LogLines().size(), 1u);
    EXPECT_EQ(Requests("repair1.pak"), 1);
    EXPECT_FALSE(Mounted(Install("launcher/a.txt")));
    EXPECT_TRUE(record.errors.empty());
    // The last count recorded is (3, 3), matching the three listed entries.
    EXPECT_EQ(record.counts.back(), std::make_pair(3, 3));
}

// The cases, in order: a right copy stays where it is; a damaged copy in a part with room is
// replaced in place; a full part 0 sends the copy to part 1 and drops the damaged one; a damaged
// copy in part 1 moves to part 0, which has room; two full parts give a new part 2; a pak with no
// parts is created.
TEST_F(FileCheckTest, PackedFilesAreRestoredIntoTheFirstPartWithRoom) {
    struct Part {
        const char* name;
        qint64 pad;
        const char* holds; // content of the checked file in this part; null: none
    };
    struct Case {
        const char* pak; // each case checks a pak of its own
        std::vector<Part> parts;
        const char* receiver; // the part that holds the right copy afterwards
    };
    const Case cases[] = {
        {"right.pak", {{"right.pak", 0, "right content"}}, "right.pak"},
        {"room.pak", {{"room.pak", 0, "damaged"}}, "room.pak"},
        {"full.pak", {{"full.pak", kFull, "damaged"}, {"full__1.pak", 0, nullptr}}, "full__1.pak"},
        {"later.pak", {{"later.pak", 0, nullptr}, {"later__1.pak", 0, "damaged"}}, "later.pak"},
        {"none.pak",
         {{"none.pak", kFull, nullptr}, {"none__1.pak", kFull, nullptr}},
         "none__2.pak"},
        {"new.pak", {}, "new.pak"},
    };
    const QByteArray right = "right content";
    Entries repair;
    lists::ChkPakMap paks;
    for (const Case& c : cases) {
        // mid(5) drops "game/", so "game/objects/room.pak.txt" is stored in its part as
        // "objects/room.pak.txt".
        const QString name = QStringLiteral("game/objects/%1.txt").arg(c.pak);
        for (const Part& part : c.parts) {
            Entries entries{{"objects/other.txt", "other"}};
            if (part.holds)
                entries[name.mid(5)] = part.holds;
            MakePak(Install(QStringLiteral("game/") + part.name), entries, part.pad);
        }
        // All six paks share one repair pak, so the single request checked below proves that it is
        // fetched once for the whole check.
        repair[name] = right;
        paks[c.pak] = {FileAction::Add, {Entry(name, right, "repair.pak")}};
    }
    Serve("repair.pak", repair);

    lists::ChkFileQueue files;
    EXPECT_TRUE(Check(files, paks));

    EXPECT_TRUE(paks.empty());
    EXPECT_EQ(Requests("repair.pak"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pak);
        const QString packed = QStringLiteral("objects/%1.txt").arg(c.pak);
        // The receiver is listed too because it can be a part the case never made (none__2.pak,
        // new.pak); if it is also in parts, its name simply appears twice.
        QStringList names{c.receiver};
        for (const Part& part : c.parts)
            names << part.name;
        for (const QString& name : names) {
            const Entries held = ReadPak(Install(QStringLiteral("game/") + name));
            const auto found = held.find(packed);
            // Only the receiver may hold the file; finding it in any other part would mean the pak
            // ends up with two copies.
            if (name == QLatin1String(c.receiver)) {
                ASSERT_NE(found, held.end()) << name.toStdString();
                EXPECT_EQ(found->second, right);
            } else {
                EXPECT_EQ(found, held.end()) << name.toStdString();
            }
        }
    }
    EXPECT_FALSE(Mounted(Install("launcher/game/objects/room.pak.txt")));
    EXPECT_TRUE(record.errors.empty());
}

// A pak that lacks the file, or holds another content for it, ends the check with kFailedLine and
// removes Bin32. A repair pak that cannot be found leaves only the download's own line and keeps
// Bin32; the damaged copy is checked only where the case expects it to be kept.
TEST_F(FileCheckTest, FailuresLoseNothingThatCouldNotBeReplaced) {
    const QByteArray right = "right content";
    const QByteArray damaged = "damaged content";
    struct Case {
        const char* label;
        bool packed;
        std::optional<Entries> served; // nullopt: the server has no such pak
        bool failedLine;               // else only the download's error line
        bool damagedCopyKept;
    };
    const Case cases[] = {
        {"plain file, repair pak lacks it", false, Entries{{"x.txt", "x"}}, true, true},
        {"packed file, repair pak lacks it", true, Entries{{"x.txt", "x"}}, true, true},
        {"plain file, repair pak holds another content", false,
         Entries{{"game/objects/f.txt", "wrong"}}, true, false},
        {"packed file, repair pak holds another content", true,
         Entries{{"game/objects/f.txt", "wrong"}}, true, false},
        {"plain file, repair pak not found", false, std::nullopt, false, true},
        {"packed file, repair pak not found", true, std::nullopt, false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // record lives across the loop, so each case starts from no errors.
        record.errors.clear();
        // Each case gets its own pak name (repair0.pak to repair5.pak), so a pak served for an
        // earlier case cannot answer a later one.
        const QString pakName = QStringLiteral("repair%1.pak").arg(index++);
        if (c.served)
            Serve(pakName, *c.served);
        // The client is written again for every case because a failed case with kFailedLine
        // removes Bin32.
        WriteFile(Install("Bin32/Tavro2Main.exe"), "client");
        const QString name = QStringLiteral("game/objects/f.txt");
        lists::ChkFileQueue files;
        lists::ChkPakMap paks;
        if (c.packed) {
            MakePak(Install("game/data.pak"), {{"objects/f.txt", damaged}});
            paks["data.pak"] = {FileAction::Add, {Entry(name, right, pakName)}};
        } else {
            WriteFile(Install(name), damaged);
            files.push_back(Entry(name, right, pakName));
        }

        EXPECT_FALSE(Check(files, paks));

        ASSERT_EQ(record.errors.size(), 1u);
        EXPECT_EQ(record.errors[0] == kFailedLine, c.failedLine) << record.errors[0].toStdString();
        // Without its client the game is checked again by the next patch run.
        EXPECT_EQ(QFileInfo::exists(Install("Bin32")), !c.failedLine);
        // The entry that could not be repaired stays behind in either the queue or the map.
        EXPECT_EQ(files.size() + paks.size(), 1u);
        if (c.damagedCopyKept) {
            if (c.packed)
                EXPECT_EQ(ReadPak(Install("game/data.pak")), (Entries{{"objects/f.txt", damaged}}));
            else
                EXPECT_EQ(ReadFile(Install(name)), damaged);
        }
        EXPECT_FALSE(Mounted(Install("launcher/x.txt")));
        EXPECT_FALSE(Mounted(Install(name)));
    }
}

// Part 1 is a file that is no zip at all from the start.
TEST_F(BrokenPartTest, APartThatIsNoArchiveGoesAndItsFilesAreRestored) {
    WriteFile(Install("game/data__1.pak"), "this part was damaged and is no zip any more");

    EXPECT_TRUE(Check(files, paks));

    ExpectPartReplacedByRepair();
}

// Part 1 starts as a sound archive. A direct connection runs the lambda on the worker's thread at
// the moment the label is emitted, so the part is truncated after it was found good and before the
// worker goes on; the damaged flag makes this happen only once.
TEST_F(BrokenPartTest, APartThatCannotBeMountedGoesAndItsFilesAreRestored) {
    MakePak(Install("game/data__1.pak"), {{"objects/a.txt", a}, {"objects/b.txt", b}});
    // Part 1 is listed as a good archive and breaks before it is mounted.
    const QString damageAt = QStringLiteral("a.txt %1").arg(GetMessageText(15));
    bool damaged = false;
    QObject::connect(
        &worker, &LauncherThread::SigMessageLabel, &worker,
        [&](const QString& label) {
            if (damaged || label != damageAt)
                return;
            damaged = true;
            QFile part(Install("game/data__1.pak"));
            if (part.open(QIODevice::WriteOnly | QIODevice::Truncate))
                part.write("no zip any more");
        },
        Qt::DirectConnection);

    EXPECT_TRUE(Check(files, paks));

    EXPECT_TRUE(damaged);
    ExpectPartReplacedByRepair();
}

// Another holder has part 1 under an exclusive flock. The check must fail without fetching
// anything, log the held part's path, and leave both parts as they were, with no part 2.
TEST_F(FileCheckTest, APartInUseEndsTheCheckInsteadOfADoubleCopy) {
    // Another updater holds part 1, which has the listed file: restoring it
    // into part 0 would leave the pak with two copies.
    const QByteArray right = "right content";
    Serve("repair.pak", {{"game/objects/f.txt", right}});
    WriteFile(Install("Bin32/Tavro2Main.exe"), "client");
    MakePak(Install("game/data.pak"), {{"objects/other.txt", "other"}});
    MakePak(Install("game/data__1.pak"), {{"objects/f.txt", right}});
    const QByteArray lockPath = QFile::encodeName(Install("game/data__1.pak"));
    // The lock is taken before the check and released only after it, so the part is held for the
    // whole check.
    const int held = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    lists::ChkFileQueue files;
    lists::ChkPakMap paks;
    paks["data.pak"] = {FileAction::Add, {Entry("game/objects/f.txt", right, "repair.pak")}};

    EXPECT_FALSE(Check(files, paks));
    ::close(held);

    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0], kFailedLine);
    bool reasonLogged = false;
    for (const QString& line : worker.Log().Lines())
        reasonLogged = reasonLogged || line.contains(Install("game/data__1.pak"));
    EXPECT_TRUE(reasonLogged);
    EXPECT_EQ(ReadPak(Install("game/data.pak")), (Entries{{"objects/other.txt", "other"}}));
    EXPECT_EQ(ReadPak(Install("game/data__1.pak")), (Entries{{"objects/f.txt", right}}));
    EXPECT_FALSE(QFileInfo::exists(Install("game/data__2.pak")));
    EXPECT_EQ(Requests("repair.pak"), 0);
}

// Part 1 was listed as a good archive; before the check looks into it,
// another worker begins an update of it and writes its first file over the
// part's directory. The check does not take the part for broken: it ends with
// its error line, and the update ends as if it had been alone.
TEST_F(BrokenPartTest, APartUnderAnotherUpdateIsNoBrokenPart) {
    // Part 1 is a good archive holding a and b, so only the update that starts mid-check can make
    // it look broken.
    MakePak(Install("game/data__1.pak"), {{"objects/a.txt", a}, {"objects/b.txt", b}});
    const QString part = Install("game/data__1.pak");
    const QString updateAt = QStringLiteral("a.txt %1").arg(GetMessageText(15));
    const QByteArray added(200000, 'u');
    IArchive* update = nullptr;
    QObject::connect(
        &worker, &LauncherThread::SigMessageLabel, &worker,
        [&](const QString& label) {
            if (update != nullptr || label != updateAt)
                return;
            // Run directly on the worker's thread when the label appears, this opens the part and
            // writes a 200000-byte stored entry, then leaves the archive open, so that the update
            // is still in progress while the check goes on.
            update = engine::OpenArchive(part, false, false);
            if (update != nullptr)
                update->UpdateFile(QFile::encodeName(Install("game/objects/c.bin")).constData(),
                                   added.constData(), static_cast<std::uint64_t>(added.size()),
                                   kArchiveMethodStore, 0);
        },
        Qt::DirectConnection);

    EXPECT_FALSE(Check(files, paks));

    ASSERT_NE(update, nullptr) << "the other update did not begin";
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0], kFailedLine);
    EXPECT_EQ(Requests("repair.pak"), 0) << "nothing was repaired";
    // The update is closed only after the check; the part then holds a, b and the added
    // "objects/c.bin", as if no check had run.
    EXPECT_TRUE(engine::CloseArchive(update));
    EXPECT_EQ(ReadPak(part),
              (Entries{{"objects/a.txt", a}, {"objects/b.txt", b}, {"objects/c.bin", added}}));
    EXPECT_EQ(ReadPak(Install("game/data.pak")), (Entries{{"objects/other.txt", "other"}}));
}

// An entry without a pak name passes when the file is already right; only a damaged file fails,
// with kFailedLine, and its bytes stay as they were.
TEST_F(FileCheckTest, AnEntryWithoutPakNameFailsOnlyWhenItNeedsRepair) {
    const QByteArray right = "right content";
    WriteFile(Install("Bin32/Tavro2Main.exe"), "client");
    WriteFile(Install("good.txt"), right);
    lists::ChkFileQueue files{Entry("good.txt", right, QString())};
    lists::ChkPakMap paks;
    EXPECT_TRUE(Check(files, paks));
    EXPECT_TRUE(record.errors.empty());

    WriteFile(Install("bad.txt"), "damaged");
    files = {Entry("bad.txt", right, QString())};
    EXPECT_FALSE(Check(files, paks));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0], kFailedLine);
    EXPECT_EQ(ReadFile(Install("bad.txt")), QByteArray("damaged"));
}

} // namespace
