// The real tavro2.exe against the local publisher, with a recording program
// in place of the launcher and its boxes answered through the test build's record.
#include "tests/fetchlet/Tavro2Run.h"

#include "fetchlet/DownloadTemporary.h"
#include "fetchlet/LauncherFileList.h"
#include "platform/NamedMutex.h"
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScratchFolder.h"

#include <wx/defs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testing_support::Crc32;
using testing_support::PublisherProcess;
using testing_support::ReadBytes;
using testing_support::ScratchFolder;
using testing_support::WriteBytes;

// The launch token: it reaches the child as TAVRO_LAUNCH_TOKEN, and each launch record expects it
// as the launcher's first argument, before the forwarded ones.
constexpr char kToken[] = "Ab3dE6";
// The styles of the boxes: the running box, the application-error box and
// the download-failed box.
constexpr long kRunningStyle = wxOK | wxCANCEL | wxICON_EXCLAMATION | wxCENTRE;
// Compared whole with a recorded style, so a box with any extra or missing flag fails the
// comparison.
constexpr long kErrorStyle = wxOK | wxCANCEL | wxICON_HAND | wxCENTRE;
// Only the download-failed box is expected with this bare style.
constexpr long kDownloadFailedStyle = wxOK;

// Formats a CRC as the list writes it: eight lowercase hex digits, zero-padded, so 0x1a2b becomes
// "00001a2b".
std::string Hex(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

// One box as the test build recorded it.
struct Box {
    // Filled from one tab-separated line of boxes.txt: caption, style as a decimal number, "1"
    // when the box had a parent, then the text.
    std::string caption;
    long style = 0;
    bool parent = false;
    std::string text;
};

// A game folder with tavro2.exe in it, the publisher's information folder,
// and the records of a run.
class Tavro2Test : public testing::Test {
public:
    // Every test gets a fresh scratch root, so the folders do not exist yet and copy_file cannot
    // find tavro2.exe already there.
    void SetUp() override {
        fetchlet_test::AdoptOrphans();
        fs::create_directories(root_ / "site/info");
        fs::create_directories(game());
        fs::create_directory(root_ / "run");
        // owner_all replaces the folder's permissions with owner-only read, write and execute, the
        // mode a runtime folder is expected to have.
        fs::permissions(root_ / "run", fs::perms::owner_all);
        // The test holds mutexes in the same runtime folder as the child.
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        // The program under test runs from the game folder, so each test starts with its own copy
        // there.
        fs::copy_file(TAVRO2_PROGRAM, game() + "/tavro2.exe");
        // The recording program's bytes; tests publish them as ovlauncher.exe_ and list them with
        // their CRC.
        recorder_ = *ReadBytes(LAUNCHER_RECORDER);
    }

    // The game folder as a string, so callers can append "/name" to it.
    std::string game() const { return root_ / "game"; }
    // A path inside the publisher's site; whatever is written here is served under /info/.
    std::string info(const std::string& name) const { return root_ / ("site/info/" + name); }
    void Publish(const std::string& name, const std::string& bytes) {
        WriteBytes(info(name), bytes);
    }
    // Replaces the whole list on each call, so a later call, as in a failure case's prepare,
    // overrides the fixture's list.
    void List(const std::string& entries) {
        Publish("minilauncher.lst",
                "<?xml version=\"1.0\"?>\n<update>\n" + entries + "</update>\n");
    }
    static std::string Entry(const std::string& name, std::uint32_t crc) {
        return "  <file name=\"" + name + "\" crc=\"" + Hex(crc) + "\"/>\n";
    }

    // Runs tavro2.exe from the game folder; its exit code.
    int Run(const std::vector<std::string>& arguments, const std::string& answers = "",
            const std::vector<std::string>& faults = {},
            std::map<std::string, std::string> environment = {}) {
        // Each run builds a fresh publisher through Environment, so Requests afterwards lists only
        // this run's requests.
        return fetchlet_test::RunProgram(game() + "/tavro2.exe", arguments,
                                         Environment(answers, faults, std::move(environment)));
    }
    // Starts tavro2.exe from the game folder; its process id.
    pid_t Start(const std::vector<std::string>& faults) {
        // Does not wait for the child; the caller must kill it and wait for it.
        return fetchlet_test::StartProgram(game() + "/tavro2.exe", {}, Environment("", faults, {}));
    }
    // A fresh publisher with `faults`, and the environment of a run against it.
    std::map<std::string, std::string> Environment(const std::string& answers,
                                                   const std::vector<std::string>& faults,
                                                   std::map<std::string, std::string> environment) {
        // Replacing the pointer destroys the previous publisher, so requests from an earlier run
        // or start are gone.
        publisher_ = std::make_unique<PublisherProcess>(root_ / "site", faults);
        // Set after the caller's entries, so these keys always take these values whatever the
        // caller passed.
        environment["TAVRO_INFO_SERVER_URL"] = publisher_->Url("/info/");
        environment["TAVRO_LAUNCH_TOKEN"] = kToken;
        environment["TAVRO_BOX_RECORD"] = root_ / "boxes.txt";
        // An empty string is passed as is when the test supplies no answers.
        environment["TAVRO_BOX_ANSWERS"] = answers;
        environment["FETCHLET_LAUNCH_RECORD"] = root_ / "launch.txt";
        // The same folder the test put in its own environment in SetUp, so a NamedMutex the test
        // creates and the child's mutexes share one place.
        environment["XDG_RUNTIME_DIR"] = root_ / "run";
        return environment;
    }

    // Reads what the run recorded; when no box was shown and boxes.txt does not exist, the stream
    // fails at once and the result is empty.
    std::vector<Box> Boxes() const {
        std::vector<Box> boxes;
        std::ifstream record(root_ / "boxes.txt");
        std::string line;
        while (std::getline(record, line)) {
            Box box;
            // Only the first three tabs split the line, so the text, taken last, may itself hold
            // tabs. "Title\t5\t1\tHi" gives caption "Title", style 5, parent true, text "Hi".
            const std::size_t a = line.find('\t');
            const std::size_t b = line.find('\t', a + 1);
            const std::size_t c = line.find('\t', b + 1);
            box.caption = line.substr(0, a);
            // std::stol throws when the style field is not a number, which fails the test instead
            // of yielding a wrong box.
            box.style = std::stol(line.substr(a + 1, b - a - 1));
            box.parent = line.substr(b + 1, c - b - 1) == "1";
            box.text = line.substr(c + 1);
            boxes.push_back(box);
        }
        return boxes;
    }

    // The paths the publisher was asked for.
    std::vector<std::string> Requests() const {
        std::vector<std::string> paths;
        for (const std::string& line : publisher_->LogLines()) {
            const std::size_t space = line.find(' ');
            // Takes the second space-separated field of each log line, so "X /info/a.dat Y" yields
            // "/info/a.dat".
            paths.push_back(line.substr(space + 1, line.find(' ', space + 1) - space - 1));
        }
        return paths;
    }

    // The launchers that tavro2.exe started (all ended and waited for), each
    // record line.
    std::vector<std::vector<std::string>> Launches() const {
        std::vector<std::vector<std::string>> launches;
        for (const pid_t pid : fetchlet_test::ChildrenNamed("ovlauncher.exe")) {
            // Waiting first lets the launcher finish writing its record before it is read.
            EXPECT_TRUE(fetchlet_test::WaitForChild(pid));
            std::vector<std::string> lines;
            std::ifstream record(root_ / "launch.txt");
            std::string line;
            while (std::getline(record, line))
                lines.push_back(line);
            launches.push_back(lines);
        }
        return launches;
    }

    // The names in the game folder and below it.
    std::set<std::string> GameFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(game()))
            names.insert(entry.path().lexically_relative(game()).string());
        return names;
    }

    // True only when the owner, group and others execute bits are all set; stat follows a symbolic
    // link to its target.
    static bool Executable(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) &&
               (info.st_mode & S_IXGRP) && (info.st_mode & S_IXOTH);
    }

    // Holds the root of all test files: the site, the game folder, the runtime folder and the
    // records.
    ScratchFolder root_;
    // Null until the first Run or Start.
    std::unique_ptr<PublisherProcess> publisher_;
    std::string recorder_;
};

TEST_F(Tavro2Test, BringsTheLauncherFilesUpToDateThenStartsTheLauncher) {
    // 3 << 20 is 3145728 bytes, large enough that the download takes more than a single read.
    const std::string dll = testing_support::PatternBytes(3 << 20, 7);
    const std::string skin = "skin v2\n";
    const std::string same = "unchanged\n";
    const std::string fresh = "fetched every time\n";
    // Executables are served under their names with a trailing underscore, as the requests checked
    // below show.
    Publish("ovlauncher.exe_", recorder_);
    Publish("launcher.dll", dll);
    Publish("skin.dat", skin);
    Publish("same.dat", same);
    Publish("fresh.txt", fresh);
    // The program's own entry is listed with a CRC that differs from its bytes, yet
    // /info/tavro2.exe_ must not be requested and tavro2.exe must stay unchanged.
    Publish("tavro2.exe_", "a newer mini downloader");
    // fresh.txt is listed with CRC 0, and its local bytes differ from those served; it is expected
    // to be fetched.
    List(Entry("tavro2.exe", 0xDEADBEEF) + Entry("ovlauncher.exe", Crc32(recorder_)) +
         Entry("launcher.dll", Crc32(dll)) + Entry("data/skin.dat", Crc32(skin)) +
         Entry("same.dat", Crc32(same)) + Entry("fresh.txt", 0));
    // The old launcher library differs from the listed CRC, so it must be replaced; same.dat
    // already matches and must not be requested.
    WriteBytes(game() + "/launcher.dll", "the old launcher library");
    WriteBytes(game() + "/same.dat", same);
    WriteBytes(game() + "/fresh.txt", "old");
    const std::string ownProgram = *ReadBytes(game() + "/tavro2.exe");

    // "player one" is one argument with a space in it, and must reach the launcher as a single
    // argument.
    ASSERT_EQ(Run({"-id", "player one"}), 0);

    EXPECT_TRUE(Boxes().empty());
    const std::vector<std::string> requests = Requests();
    // Compared as a multiset, so the order of requests does not matter but a repeated request
    // would fail.
    EXPECT_EQ(
        std::multiset<std::string>(requests.begin(), requests.end()),
        (std::multiset<std::string>{"/info/minilauncher.lst", "/info/ovlauncher.exe_",
                                    "/info/launcher.dll", "/info/skin.dat", "/info/fresh.txt"}));
    EXPECT_EQ(ReadBytes(game() + "/ovlauncher.exe"), recorder_);
    // The fetched launcher must be made executable, while a fetched library must not be.
    EXPECT_TRUE(Executable(game() + "/ovlauncher.exe"));
    EXPECT_FALSE(Executable(game() + "/launcher.dll"));
    EXPECT_EQ(ReadBytes(game() + "/launcher.dll"), dll);
    EXPECT_EQ(ReadBytes(game() + "/data/skin.dat"), skin);
    EXPECT_EQ(ReadBytes(game() + "/same.dat"), same);
    EXPECT_EQ(ReadBytes(game() + "/fresh.txt"), fresh);
    EXPECT_EQ(ReadBytes(game() + "/tavro2.exe"), ownProgram);
    // Nothing left behind under a temporary name.
    EXPECT_EQ(GameFiles(), (std::set<std::string>{"tavro2.exe", "minilauncher.lst",
                                                  "ovlauncher.exe", "launcher.dll", "data",
                                                  "data/skin.dat", "same.dat", "fresh.txt"}));

    const auto launches = Launches();
    ASSERT_EQ(launches.size(), 1u);
    // The launcher runs in the game folder, finds its mutex new, and gets the token followed by
    // the forwarded arguments in order.
    EXPECT_EQ(launches[0],
              (std::vector<std::string>{"cwd " + game(), "mutex new", std::string("arg ") + kToken,
                                        "arg -id", "arg player one"}));
}

// changed.dat differs locally and is fetched, while same.dat after it already matches; the run
// must still end cleanly and start the launcher.
TEST_F(Tavro2Test, AnUpToDateFileAfterTheLastFetchedOneEndsTheUpdate) {
    const std::string changed = "changed on the server\n";
    const std::string same = "unchanged\n";
    Publish("ovlauncher.exe_", recorder_);
    Publish("changed.dat", changed);
    Publish("same.dat", same);
    List(Entry("ovlauncher.exe", Crc32(recorder_)) + Entry("changed.dat", Crc32(changed)) +
         Entry("same.dat", Crc32(same)));
    WriteBytes(game() + "/changed.dat", "changed by the player");
    WriteBytes(game() + "/same.dat", same);

    ASSERT_EQ(Run({}), 0);

    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadBytes(game() + "/changed.dat"), changed);
    EXPECT_EQ(ReadBytes(game() + "/same.dat"), same);
    EXPECT_EQ(Launches().size(), 1u);
}

TEST_F(Tavro2Test, RunMutexHeldAndThePlayerQuits) {
    Publish("ovlauncher.exe_", recorder_);
    List(Entry("ovlauncher.exe", Crc32(recorder_)));
    // The test holds the program's run mutex itself, so tavro2.exe behaves as if another copy were
    // running.
    const platform::NamedMutex held = platform::NamedMutex::Create("Tavro2");
    ASSERT_TRUE(held.isValid());

    // The answer "ok" to the running box makes the program quit with exit code 0, before any
    // request and without a launch.
    ASSERT_EQ(Run({}, "ok"), 0);

    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "경고");
    EXPECT_EQ(boxes[0].style, kRunningStyle);
    EXPECT_EQ(boxes[0].text,
              "\"TAVRO2\" 프로그램이 이미 실행 중 입니다. 프로그램을 종료 하시겠습니까?");
    // The running box has no parent window.
    EXPECT_FALSE(boxes[0].parent);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Launches().empty());
}

// The same held mutex, but the answer "cancel" lets the run go on with the update and the launch.
TEST_F(Tavro2Test, RunMutexHeldAndThePlayerGoesOn) {
    Publish("ovlauncher.exe_", recorder_);
    List(Entry("ovlauncher.exe", Crc32(recorder_)));
    const platform::NamedMutex held = platform::NamedMutex::Create("Tavro2");
    ASSERT_TRUE(held.isValid());

    // Another copy runs: what looks like its download is left to it.
    WriteBytes(game() + "/ovlauncher.exe.Ab12Z9", "another copy's download");

    // The forwarded argument "x" must still reach the launcher after the box.
    ASSERT_EQ(Run({"x"}, "cancel"), 0);

    // A temporary that another copy may still be writing must not be removed while the mutex is
    // held.
    EXPECT_EQ(ReadBytes(game() + "/ovlauncher.exe.Ab12Z9"), "another copy's download");

    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "경고");
    EXPECT_EQ(boxes[0].style, kRunningStyle);
    EXPECT_FALSE(boxes[0].parent);
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"/info/minilauncher.lst", "/info/ovlauncher.exe_"}));
    const auto launches = Launches();
    ASSERT_EQ(launches.size(), 1u);
    // "mutex existed" is recorded this time, since the test still holds the mutex when the
    // launcher starts.
    EXPECT_EQ(launches[0], (std::vector<std::string>{"cwd " + game(), "mutex existed",
                                                     std::string("arg ") + kToken, "arg x"}));
}

TEST_F(Tavro2Test, ListAtTheSizeBoundIsRead) {
    Publish("ovlauncher.exe_", recorder_);
    const std::string head =
        "<?xml version=\"1.0\"?>\n<update>\n" + Entry("ovlauncher.exe", Crc32(recorder_));
    const std::string tail = "</update>\n";
    Publish("minilauncher.lst",
            head +
                std::string(fetchlet::kMaxLauncherFileListBytes - head.size() - tail.size(), ' ') +
                tail);

    // A list exactly at the bound must be accepted and the launcher downloaded.
    ASSERT_EQ(Run({}), 0);

    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadBytes(game() + "/ovlauncher.exe"), recorder_);
    EXPECT_EQ(Launches().size(), 1u);
}

// A list past the bound is not downloaded: its announced length refuses it.
// The server here stops sending one byte past the bound, and a download
// that waited for the rest would never end.
TEST_F(Tavro2Test, ListPastTheBoundIsNotDownloaded) {
    // The list is four times the bound, so only its length, not a stopped transfer, can end it
    // early.
    Publish("ovlauncher.exe_", recorder_);
    const std::string head =
        "<?xml version=\"1.0\"?>\n<update>\n" + Entry("ovlauncher.exe", Crc32(recorder_));
    Publish("minilauncher.lst",
            head + std::string(4 * fetchlet::kMaxLauncherFileListBytes, ' ') + "</update>\n");
    // The server stops after bound + 1 bytes, so a download that kept reading would hang rather
    // than fail.
    const std::string stall =
        " stall-after=" + std::to_string(fetchlet::kMaxLauncherFileListBytes + 1);

    ASSERT_EQ(Run({}, "", {"/info/minilauncher.lst" + stall}), 0);

    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, kErrorStyle);
    // The error box names the full path of the list in the game folder.
    EXPECT_EQ(boxes[0].text, "응용프로그램 오류가 발생하였습니다. code:\"ParseUpdateList\" "
                             "failed. [\"" +
                                 game() + "/minilauncher.lst\" is larger than 1048576 bytes.]");
    EXPECT_EQ(Requests(), std::vector<std::string>{"/info/minilauncher.lst"});
    // Only tavro2.exe remains: neither the list nor any temporary of it is kept.
    EXPECT_EQ(GameFiles(), std::set<std::string>{"tavro2.exe"});
    EXPECT_TRUE(Launches().empty());
}

TEST_F(Tavro2Test, DownloadLeftByAKilledRunIsRemovedAtTheNextStart) {
    const std::string skin = "skin v2\n";
    Publish("ovlauncher.exe_", recorder_);
    Publish("skin.dat", skin);
    List(Entry("data/skin.dat", Crc32(skin)) + Entry("ovlauncher.exe", Crc32(recorder_)));
    // The recorder must be longer than the 4096 bytes sent before the stall, so the download is
    // cut in the middle of the body.
    ASSERT_GT(recorder_.size(), 4096u);

    // The first run hangs in the middle of the launcher's body, and is killed.
    const pid_t first = Start({"/info/ovlauncher.exe_ stall-after=4096"});
    ASSERT_GT(first, 0);
    std::string stale;
    // Polls every 20 milliseconds for up to 60 seconds for a temporary of ovlauncher.exe to
    // appear.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stale.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(game())) {
            const std::string name = entry.path().filename().string();
            if (fetchlet::IsTemporaryName(name, "ovlauncher.exe"))
                stale = name;
        }
        if (stale.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(first, SIGKILL);
    ASSERT_TRUE(fetchlet_test::WaitForChild(first));
    ASSERT_FALSE(stale.empty()) << "the launcher's download never started";
    EXPECT_TRUE(fs::exists(game() + "/" + stale));
    EXPECT_EQ(ReadBytes(game() + "/data/skin.dat"), skin);

    // Left by earlier kills: the list's and a listed file's temporaries, named
    // as the program names them.
    const auto temporary = [&](const std::string& name, const char* letters) {
        std::string path = fetchlet::TemporaryTemplate(game() + "/" + name);
        return path.replace(path.size() - 6, 6, letters);
    };
    // Both stale temporaries follow the program's naming and must be removed by the next run.
    WriteBytes(temporary("minilauncher.lst", "Ab12Z9"), "half a list");
    WriteBytes(temporary("data/skin.dat", "Qw3rTy"), "half a skin");
    // The player's files stay, however alike their names, and so do links.
    const std::set<std::string> players{"ovlauncher.exe.backup", "minilauncher.lst.before",
                                        "data/skin.dat.old123",  "ovlauncher.exe.hCrz6I",
                                        "ovlauncher.exe.hCrz6",  "ovlauncher.exe.hCrz6I7",
                                        "ovlauncher.exe_hCrz6I", "ovlauncher.exe.hC-z6I",
                                        "unlisted.dat.hCrz6I",   "data/skin.dat.Qw3rTyU"};
    for (const std::string& name : players)
        WriteBytes(game() + "/" + name, "the player's");
    WriteBytes(root_ / "outside.dat", "outside");
    // A symbolic link with a temporary's name must itself stay, and its target outside the game
    // folder must be untouched.
    const std::string link = temporary("ovlauncher.exe", "LiNk01");
    fs::create_symlink(root_ / "outside.dat", link);

    // This run must remove the killed run's temporary and the two stale ones, then finish and
    // launch.
    ASSERT_EQ(Run({}), 0);

    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Launches().size(), 1u);
    // The killed run's temporary, named stale, is absent from the expected set, so it must have
    // been removed.
    std::set<std::string> expected{"tavro2.exe",     "minilauncher.lst",
                                   "ovlauncher.exe", "data",
                                   "data/skin.dat",  fs::path(link).filename().string()};
    expected.insert(players.begin(), players.end());
    EXPECT_EQ(GameFiles(), expected);
    for (const std::string& name : players)
        EXPECT_EQ(ReadBytes(game() + "/" + name), "the player's") << name;
    EXPECT_EQ(ReadBytes(root_ / "outside.dat"), "outside");
}

// A failure: its box, and nothing started.
struct FailureCase {
    // Passed to SCOPED_TRACE, so a failing expectation names its case.
    const char* name;
    // Sets up the site and the game folder beside the launcher.
    std::function<void(Tavro2Test&, const std::string& launcherEntry)> prepare;
    // Compared whole with the recorded caption.
    const char* caption;
    long style;
    bool parent;
    // Compared as a prefix of the box text, so texts that carry paths or CRCs can still be
    // matched.
    std::string textStart;
    // Optional; when set, it runs after the common checks.
    std::function<void(Tavro2Test&)> check;
};

// The prefix shared by the application-error texts.
constexpr char kApplicationError[] = "응용프로그램 오류가 발생하였습니다. code:";

// Runs each case in a fresh game folder. The launcher is in place and listed
// first, so a run that went on would start it.
void RunFailureCases(const std::vector<FailureCase>& cases) {
    // Each case gets its own Fixture, and so its own scratch root and publisher. The local
    // subclass supplies the TestBody that testing::Test leaves abstract, so the fixture can be
    // built outside TEST_F, with SetUp called by hand.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct Fixture : Tavro2Test {
            void TestBody() override {}
        } t;
        t.SetUp();
        t.Publish("ovlauncher.exe_", t.recorder_);
        // The launcher is placed executable and listed with its own CRC, so it is up to date and
        // only a failure can keep it from starting.
        WriteBytes(t.game() + "/ovlauncher.exe", t.recorder_);
        fs::permissions(t.game() + "/ovlauncher.exe", fs::perms::owner_exec, fs::perm_options::add);
        const std::string launcher = Tavro2Test::Entry("ovlauncher.exe", Crc32(t.recorder_));
        t.List(launcher);
        // prepare runs after the default list is written, so it may replace that list or remove
        // the launcher.
        c.prepare(t, launcher);
        // The game folder before the run; after a failure it must look the same apart from the
        // downloaded list.
        const std::set<std::string> before = t.GameFiles();

        // A failure still ends with exit code 0.
        EXPECT_EQ(t.Run({"-id"}), 0);

        // A case that goes wrong does not keep the others from running.
        const std::vector<Box> boxes = t.Boxes();
        // When the box count is wrong, the other expectations would index a missing box, so the
        // case is skipped.
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.size() != 1u)
            continue;
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].style, c.style);
        EXPECT_EQ(boxes[0].parent, c.parent);
        EXPECT_EQ(boxes[0].text.substr(0, c.textStart.size()), c.textStart) << boxes[0].text;
        EXPECT_TRUE(t.Launches().empty());
        std::set<std::string> after = t.GameFiles();
        // The list may have been downloaded before the failure, so it is left out of the
        // comparison.
        after.erase("minilauncher.lst");
        EXPECT_EQ(after, before) << "nothing left under a temporary name";
        if (c.check)
            c.check(t);
    }
}

TEST(Tavro2Failures, EachShowsItsBoxAndStartsNothing) {
    const std::string failed = kApplicationError;
    const std::vector<FailureCase> cases{
        {"list 404",
         [](Tavro2Test& t, const std::string&) { fs::remove(t.info("minilauncher.lst")); },
         "오류",
         kDownloadFailedStyle,
         true,
         "다운로드를 실패 했습니다. 인터넷에 접속할 수 없거나 서버에 접속할 수 없습니다. 잠시 후 "
         "다시 시도해 주십시오.Failed to retrieve a HTTP 200 or 206 status, Status Code:404",
         {}},
        {"malformed list",
         [](Tavro2Test& t, const std::string& launcher) {
             // The list is cut off inside an attribute, so it cannot be parsed as XML.
             t.Publish("minilauncher.lst", "<update>" + launcher + "<file name=\"a\" crc=");
         },
         "오류",
         kErrorStyle,
         false,
         "응용프로그램 오류가 발생하였습니다. code:\"ParseUpdateList\" failed. [loading \"",
         {}},
        {"hostile name",
         [](Tavro2Test& t, const std::string& launcher) {
             // Served on purpose, so a refusal cannot be mistaken for a missing file.
             t.Publish("evil.dll", "x");
             // A name that climbs out of the game folder must be refused before anything is
             // written outside it.
             t.List(launcher + Tavro2Test::Entry("../evil.dll", 0));
         },
         "오류", kErrorStyle, false,
         "응용프로그램 오류가 발생하였습니다. code:\"ParseUpdateList\" failed. [refused file name "
         "\"../evil.dll\".]",
         [](Tavro2Test& t) { EXPECT_FALSE(fs::exists(t.root_ / "evil.dll")); }},
        {"crc mismatch",
         [](Tavro2Test& t, const std::string& launcher) {
             // The listed CRC belongs to other bytes, so the served bytes cannot match it and the
             // download must be thrown away.
             t.Publish("launcher.dll", "served bytes");
             // The old library must survive the failed check.
             WriteBytes(t.game() + "/launcher.dll", "old bytes");
             t.List(launcher + Tavro2Test::Entry("launcher.dll", Crc32("other bytes")));
         },
         "오류", kErrorStyle, false,
         "응용프로그램 오류가 발생하였습니다. code:\"CheckCRC\" failed. [\"launcher.dll\" arrived "
         "with CRC",
         [](Tavro2Test& t) { EXPECT_EQ(ReadBytes(t.game() + "/launcher.dll"), "old bytes"); }},
        {"unreadable file",
         [](Tavro2Test& t, const std::string& launcher) {
             // A folder where the file should be: it cannot be read, and stays.
             fs::create_directories(t.game() + "/launcher.dll");
             // A file inside the folder shows the folder was neither emptied nor replaced.
             WriteBytes(t.game() + "/launcher.dll/keep", "kept");
             t.Publish("launcher.dll", "served bytes");
             t.List(launcher + Tavro2Test::Entry("launcher.dll", Crc32("served bytes")));
         },
         "오류", kErrorStyle, false,
         "응용프로그램 오류가 발생하였습니다. code:\"CheckCRC\" failed. [reading \"",
         [](Tavro2Test& t) {
             EXPECT_EQ(ReadBytes(t.game() + "/launcher.dll/keep"), "kept");
             // Only the list is requested: the failure happens while reading the local file,
             // before any download.
             EXPECT_EQ(t.Requests(), std::vector<std::string>{"/info/minilauncher.lst"});
         }},
        {"folder two levels deep",
         [](Tavro2Test& t, const std::string& launcher) {
             // Creating a path two folders deep fails, and no part of it, not even "a", may be
             // left behind.
             t.Publish("c.dll", "c");
             t.List(launcher + Tavro2Test::Entry("a/b/c.dll", Crc32("c")));
         },
         "오류", kErrorStyle, false,
         "응용프로그램 오류가 발생하였습니다. code:폴더를 생성할 수 없습니다.",
         [](Tavro2Test& t) { EXPECT_FALSE(fs::exists(t.game() + "/a")); }},
        {"file that cannot be replaced",
         [](Tavro2Test& t, const std::string& launcher) {
             // The folder stands where the file should be; it is listed with CRC 0, and the
             // expected box reports that it cannot be replaced.
             fs::create_directories(t.game() + "/launcher.dll");
             WriteBytes(t.game() + "/launcher.dll/keep", "kept");
             t.Publish("launcher.dll", "served bytes");
             t.List(launcher + Tavro2Test::Entry("launcher.dll", 0));
         },
         "오류", kErrorStyle, false,
         "응용프로그램 오류가 발생하였습니다. code:파일을 삭제할 수 없습니다. 파일이 열려있거나 "
         "권한이 없습니다.",
         [](Tavro2Test& t) { EXPECT_EQ(ReadBytes(t.game() + "/launcher.dll/keep"), "kept"); }},
        {"file name too long to write",
         [](Tavro2Test& t, const std::string& launcher) {
             // Fits the folder, but its download's temporary does not.
             t.List(launcher + Tavro2Test::Entry(std::string(250, 'n') + ".dll", 0));
         },
         "오류", kErrorStyle, false,
         failed + "\"ParseUpdateList\" failed. [file name \"" + std::string(250, 'n') +
             ".dll\" is too long.]",
         [](Tavro2Test& t) {
             // The name is refused while the list is read, so no file download is requested.
             EXPECT_EQ(t.Requests(), std::vector<std::string>{"/info/minilauncher.lst"});
         }},
        {"list far beyond any real one",
         [](Tavro2Test& t, const std::string& launcher) {
             // One byte past the bound, so a list announced at this length must be refused.
             const std::string head = "<?xml version=\"1.0\"?>\n<update>\n" + launcher;
             const std::string tail = "</update>\n";
             t.Publish("minilauncher.lst", head +
                                               std::string(fetchlet::kMaxLauncherFileListBytes + 1 -
                                                               head.size() - tail.size(),
                                                           ' ') +
                                               tail);
         },
         "오류", kErrorStyle, false, failed + "\"ParseUpdateList\" failed. [\"",
         [](Tavro2Test& t) {
             // Only the list is requested; refusing it stops the run before any file.
             EXPECT_EQ(t.Requests(), std::vector<std::string>{"/info/minilauncher.lst"});
             EXPECT_EQ(t.Boxes()[0].text,
                       "응용프로그램 오류가 발생하였습니다. code:\"ParseUpdateList\" failed. "
                       "[\"" +
                           t.game() + "/minilauncher.lst\" is larger than 1048576 bytes.]");
         }},
    };
    RunFailureCases(cases);
}

TEST(Tavro2Failures, LauncherThatCannotStartShowsItsBox) {
    const std::string failed = kApplicationError;
    const std::vector<FailureCase> cases{
        {"launcher missing",
         [](Tavro2Test& t, const std::string&) {
             // With the launcher removed and an empty list, nothing is fetched and the launcher is
             // still missing when the program tries to start it.
             fs::remove(t.game() + "/ovlauncher.exe");
             t.List("");
         },
         "오류", kErrorStyle, false, failed + "실행에 필요한 파일이 없습니다!",
         [](Tavro2Test& t) {
             // The missing launcher's full path follows the message directly, with no separator.
             EXPECT_EQ(t.Boxes()[0].text, "응용프로그램 오류가 발생하였습니다. code:실행에 필요한 "
                                          "파일이 없습니다!" +
                                              t.game() + "/ovlauncher.exe");
         }},
        {"launcher not executable",
         [](Tavro2Test& t, const std::string&) {
             // Up to date, so it is not fetched again, and it cannot run.
             fs::permissions(t.game() + "/ovlauncher.exe",
                             fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                             fs::perm_options::remove);
         },
         "오류", kErrorStyle, false, failed + "실행에 필요한 파일이 없습니다!",
         [](Tavro2Test& t) {
             // Only the list is fetched, since the launcher matches its CRC; the failure comes
             // when it is started without execute permission.
             EXPECT_EQ(t.Requests(), std::vector<std::string>{"/info/minilauncher.lst"});
         }},
    };
    RunFailureCases(cases);
}

} // namespace
