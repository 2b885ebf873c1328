// Files that another program holds locked, writing or reading them, while a
// step of the worker would remove or replace them: the step fails as for a
// file in use (the player's Retry or Abort box, or the step's error line),
// and the held file keeps its name and its bytes.
#include "LockHolder.h"
#include "PatchTestSupport.h"

#include "tests/transfer/PublisherProcess.h"
#include "worker/MessageTable.h"

#include <optional>

namespace {

using namespace pakpatch_test;
using lists::FileAction;
using testing_support::PublisherProcess;
using Kind = LockHolder::Kind;

const QByteArray kHeldBytes = "held by another program";
const QString kFailedLine = QStringLiteral("\"RunFileCheck\" failed.");

const char* KindName(Kind kind) {
    return kind == Kind::Writer ? "writer" : "reader";
}

class HeldFilesTest : public PakStepTest {
protected:
    // The worker's questions to the window, each answered with 0 (Abort).
    using Questions = std::vector<std::pair<quint32, QString>>;
    Questions Asked(const std::function<void()>& run) {
        Questions questions;
        std::mutex mutex;
        QObject::connect(
            &worker, &LauncherThread::SigShowMessageBox, &worker,
            [&](quint32 idx, const QString& path) {
                const std::lock_guard lock(mutex);
                questions.emplace_back(idx, path);
            },
            Qt::DirectConnection);
        run();
        return questions;
    }

    bool LogHas(const QString& text) const {
        for (const QString& line : worker.Log().Lines())
            if (line.contains(text))
                return true;
        return false;
    }

    static QString InUseText(const QString& path) {
        return QStringLiteral("\"%1\" 파일이 열려 있거나 다른 응용 프로그램이 사용 중입니다")
            .arg(path);
    }
};

TEST_F(HeldFilesTest, APatchStepLeavesAHeldFileAndEndsAsForAFileInUse) {
    enum class Step { PlainMod, PlainDel, FullPart, StalePart, DeletedPak };
    struct Case {
        const char* label;
        Step step;
        const char* held; // below the case's install folder
    };
    const Case cases[] = {
        {"plain file replaced", Step::PlainMod, "data/a.txt"},
        {"plain file deleted", Step::PlainDel, "data/a.txt"},
        {"part copied whole by a full version", Step::FullPart, "game/base.pak"},
        {"part above those of a full version", Step::StalePart, "game/base__3.pak"},
        {"part of a deleted pak", Step::DeletedPak, "game/data__1.pak"},
    };
    // One version archive for every case; each case patches a folder of its own.
    const QString launcher = folder.FilePath(QStringLiteral("launcher/"));
    MakePak(launcher + "v1.pak", {{"data/a.txt", "new"}, {"game/base.pak", "part 0"}});
    int index = 0;
    for (const Case& c : cases) {
        for (const Kind kind : {Kind::Writer, Kind::Reader}) {
            SCOPED_TRACE(c.label);
            SCOPED_TRACE(KindName(kind));
            const QString root = folder.FilePath(QStringLiteral("case%1/").arg(index++));
            const QString held = root + QLatin1String(c.held);
            lists::UpdateFileQueue files;
            lists::PakPatchMap paks;
            const auto entry = [&](FileAction action, const QString& name) {
                return lists::UpdateFileEntry{action, 0, launcher + name, root + name};
            };
            switch (c.step) {
            case Step::PlainMod:
            case Step::PlainDel:
                files.push_back(entry(c.step == Step::PlainMod ? FileAction::Mod : FileAction::Del,
                                      "data/a.txt"));
                break;
            case Step::FullPart:
            case Step::StalePart:
                paks["base.pak"] = {FileAction::Add,
                                    {entry(FileAction::Add, "game/objects/a.txt")}};
                break;
            case Step::DeletedPak:
                WriteFile(root + "game/data.pak", "part 0");
                paks["data.pak"] = {FileAction::Del,
                                    {entry(FileAction::Del, "game/objects/a.txt")}};
                break;
            }
            WriteFile(held, kHeldBytes);
            const bool full = c.step == Step::FullPart || c.step == Step::StalePart;
            LockHolder holder(held, kind);
            ASSERT_TRUE(holder.Held());

            bool ok = true;
            const Questions questions = Asked([&] {
                qint64 totalBytes = 0;
                RunStep([&](StepWorker& w) {
                    ok = w.RunPatch({launcher + "v1.pak"}, root + "game/", files, paks, &totalBytes,
                                    full);
                });
            });
            holder.Release();

            EXPECT_FALSE(ok);
            EXPECT_EQ(questions, (Questions{{33u, held}}));
            EXPECT_TRUE(LogHas(QStringLiteral("RunPatch: ") + InUseText(held)));
            EXPECT_TRUE(record.errors.empty()) << "the patch step writes no error line";
            EXPECT_EQ(ReadFile(held), kHeldBytes);
        }
    }
}

TEST_F(HeldFilesTest, AHeldUpdateListStaysAndTheExtractionFails) {
    for (const Kind kind : {Kind::Writer, Kind::Reader}) {
        SCOPED_TRACE(KindName(kind));
        record.errors.clear();
        const QString root = folder.FilePath(QStringLiteral("%1/").arg(KindName(kind)));
        MakePak(root + "launcher/v2.pak", {{"update.xml", "<update/>"}});
        const QString list = root + "launcher/update.xml";
        WriteFile(list, kHeldBytes);
        LockHolder holder(list, kind);
        ASSERT_TRUE(holder.Held());

        bool ok = true;
        RunStep([&](StepWorker& w) { ok = w.ExtractUpdateList(root + "launcher/v2.pak", list); });
        holder.Release();

        EXPECT_FALSE(ok);
        EXPECT_EQ(record.errors, std::vector<QString>{QStringLiteral(
                                     "\"ExtractUpdateList\" - error: QFile::remove()")});
        EXPECT_EQ(ReadFile(list), kHeldBytes);
        EXPECT_FALSE(Mounted(root + "launcher/update.xml"));
    }
}

// The check against a repair pak served by the publisher on 127.0.0.1.
class HeldFilesCheckTest : public HeldFilesTest {
protected:
    HeldFilesCheckTest() {
        QDir().mkpath(folder.FilePath("server/files"));
        publisher.emplace(folder.FilePath("server/").toStdString());
        const QString list =
            QStringLiteral("<serverlist><server url=\"http://127.0.0.1/v/\"/>"
                           "<file_server url=\"http://127.0.0.1/files/\" port=\"%1\"/>"
                           "</serverlist>")
                .arg(publisher->Port());
        WriteFile(folder.FilePath("serverlist.xml"), list.toUtf8());
        EXPECT_TRUE(worker.ParseServerList(folder.FilePath("serverlist.xml")));
        WriteFile(Install("Bin32/Tavro2Main.exe"), "client");
    }

    QString Install(const QString& name = {}) const {
        return folder.FilePath(QStringLiteral("inst/") + name);
    }

    static lists::ChkFileEntry Entry(const QString& name, const QByteArray& content) {
        return {FileAction::Add, Crc(content), name, name, QStringLiteral("repair.pak")};
    }

    Questions Check(lists::ChkFileQueue& files, lists::ChkPakMap& paks, bool* ok) {
        return Asked([&] {
            RunStep([&](StepWorker& w) {
                *ok = w.RunFileCheck(Install(), Install(QStringLiteral("game/")), files, paks);
            });
        });
    }

    std::optional<PublisherProcess> publisher;
};

TEST_F(HeldFilesCheckTest, ADamagedFileThatAReaderHoldsIsNotReplaced) {
    // A writer's lock already fails the file's CRC check as in use; a reader
    // leaves it readable, and damaged.
    const QByteArray right = "right content";
    MakePak(folder.FilePath("server/files/repair.pak"), {{"data/a.txt", right}});
    const QString held = Install("data/a.txt");
    WriteFile(held, kHeldBytes);
    lists::ChkFileQueue files{Entry("data/a.txt", right)};
    lists::ChkPakMap paks;
    LockHolder holder(held, Kind::Reader);
    ASSERT_TRUE(holder.Held());

    bool ok = true;
    const Questions questions = Check(files, paks, &ok);
    holder.Release();

    EXPECT_FALSE(ok);
    EXPECT_EQ(questions, (Questions{{33u, held}}));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0], kFailedLine);
    EXPECT_TRUE(LogHas(QStringLiteral("RunFileCheck: ") + InUseText(held)));
    EXPECT_EQ(ReadFile(held), kHeldBytes);
}

// The repair pak that the check fetches into launcher/ is held by another
// program (another engine has it mounted from an earlier check): the
// download leaves it as it is and asks the player to close that program.
TEST_F(HeldFilesCheckTest, ARepairPakThatAnotherProgramHoldsIsNotDownloadedOver) {
    const QByteArray right = "right content";
    MakePak(folder.FilePath("server/files/repair.pak"), {{"data/a.txt", right}});
    const QString repair = Install("launcher/repair.pak");
    MakePak(repair, {{"data/a.txt", "an older repair"}});
    const QByteArray heldPak = ReadFile(repair);
    WriteFile(Install("data/a.txt"), "damaged");
    lists::ChkFileQueue files{Entry("data/a.txt", right)};
    lists::ChkPakMap paks;
    LockHolder holder(repair, Kind::Reader);
    ASSERT_TRUE(holder.Held());

    bool ok = true;
    const Questions questions = Check(files, paks, &ok);
    holder.Release();

    EXPECT_FALSE(ok);
    EXPECT_EQ(questions, (Questions{{33u, repair}}));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].trimmed(), QStringLiteral("[http err] - ") + InUseText(repair));
    EXPECT_EQ(ReadFile(repair), heldPak);
    EXPECT_EQ(ReadFile(Install("data/a.txt")), QByteArray("damaged"));
}

// Part 1 of "data.pak" is listed as a good archive and breaks before it is
// mounted, so the check judges it broken; while its repair pak is fetched,
// another program takes it. The check looks at the part again before it
// removes it, and leaves it to that program.
TEST_F(HeldFilesCheckTest, ABrokenPartTakenWhileItsRepairIsFetchedStays) {
    enum class Meanwhile { WriterHolds, ReaderHolds, WrittenAnew };
    struct Case {
        const char* label;
        Meanwhile meanwhile;
    };
    const Case cases[] = {
        {"a writer holds it", Meanwhile::WriterHolds},
        {"a reader holds it", Meanwhile::ReaderHolds},
        {"another program has written it anew", Meanwhile::WrittenAnew},
    };
    const QByteArray a = "right a";
    const QByteArray broken = "this part was damaged and is no zip any more";
    MakePak(folder.FilePath("server/files/repair.pak"), {{"game/objects/a.txt", a}});
    const QString part = Install("game/data__1.pak");
    const QString fresh = Install("fresh.pak");
    // Part 0, and part 1 as it was listed: copied into place for each case.
    const QString part0Copy = folder.FilePath("data.pak");
    const QString partCopy = folder.FilePath("data__1.pak");
    MakePak(part0Copy, {{"objects/other.txt", "other"}});
    MakePak(partCopy, {{"objects/a.txt", a}});
    const QByteArray part0Bytes = ReadFile(part0Copy);
    const QByteArray freshBytes = ReadFile(partCopy);
    ASSERT_TRUE(QDir().mkpath(Install("game")));
    const auto place = [](const QString& from, const QString& to) {
        QFile::remove(to);
        return QFile::copy(from, to);
    };
    // The part breaks when the check comes to the file, and the repair pak
    // has come when the check says it is updating the file.
    const QString checking = QStringLiteral("a.txt %1").arg(GetMessageText(15));
    const QString updating = QStringLiteral("a.txt %1").arg(GetMessageText(20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        record.errors.clear();
        WriteFile(Install("Bin32/Tavro2Main.exe"), "client");
        ASSERT_TRUE(place(part0Copy, Install("game/data.pak")));
        ASSERT_TRUE(place(partCopy, part));
        ASSERT_TRUE(place(partCopy, fresh));
        lists::ChkFileQueue files;
        lists::ChkPakMap paks;
        paks["data.pak"] = {FileAction::Add, {Entry("game/objects/a.txt", a)}};

        std::optional<LockHolder> holder;
        bool damaged = false;
        bool taken = false;
        QObject::connect(
            &worker, &LauncherThread::SigMessageLabel, &worker,
            [&](const QString& label) {
                if (!damaged && label == checking) {
                    QFile file(part);
                    damaged = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                              file.write(broken) == broken.size();
                } else if (damaged && !taken && label == updating) {
                    taken = true;
                    if (c.meanwhile == Meanwhile::WrittenAnew)
                        taken = QFile::remove(part) && QFile::rename(fresh, part);
                    else
                        holder.emplace(part, c.meanwhile == Meanwhile::WriterHolds ? Kind::Writer
                                                                                   : Kind::Reader);
                }
            },
            Qt::DirectConnection);

        bool ok = true;
        const Questions questions = Check(files, paks, &ok);
        const bool held = holder && holder->Held();
        holder.reset();

        ASSERT_TRUE(damaged && taken) << "the check did not judge the part and fetch its repair";
        if (c.meanwhile != Meanwhile::WrittenAnew) {
            EXPECT_TRUE(held);
        }
        EXPECT_FALSE(ok);
        ASSERT_EQ(record.errors.size(), 1u);
        EXPECT_EQ(record.errors[0], kFailedLine);
        // No box: the part is no longer the broken one, whether in use or not.
        EXPECT_TRUE(questions.empty());
        EXPECT_TRUE(LogHas(part));
        EXPECT_EQ(ReadFile(part), c.meanwhile == Meanwhile::WrittenAnew ? freshBytes : broken);
        EXPECT_EQ(ReadFile(Install("game/data.pak")), part0Bytes);
    }
}

} // namespace
