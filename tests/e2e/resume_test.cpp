// A run killed at any point is finished by the next one.
#include "E2eSupport.h"

namespace {

using e2e::Count;
using e2e::Texts;

// Counts events of the given name whose first argument contains text, e.g. every SigLog whose
// first argument includes "[ExtractUpdateList]".
int Matching(const std::vector<e2e::Event>& events, const QString& name, const QString& text) {
    int n = 0;
    for (const e2e::Event& event : events)
        n += event.name == name && event.arguments.value(0).contains(text);
    return n;
}

TEST(ResumeTest, AKilledInstallationIsCompletedByTheNextRun) {
    struct Case {
        const char* point;
        std::function<bool(const std::vector<e2e::Event>&)> when;
    };
    // Each predicate sees the events so far and says when to kill the run; its threshold sets how
    // far into the phase the run gets, e.g. at least three [ExtractUpdateList] log lines, or at
    // least five matching message labels.
    const Case cases[] = {
        {"during the torrent batch",
         [](const auto& events) {
             return Matching(events, "SigMessageLabel", " 다운로드 시작") > 0;
         }},
        {"between version steps",
         [](const auto& events) { return Matching(events, "SigLog", "[ExtractUpdateList]") >= 3; }},
        {"inside a version step",
         [](const auto& events) { return Matching(events, "SigMessageLabel", "패치중") >= 5; }},
        {"while a game pak is patched",
         [](const auto& events) { return Matching(events, "SigLog", "Pak Patch - ") >= 2; }},
    };
    // One published game serves all cases, and each case gets a fresh install root, so every kill
    // starts from nothing.
    QTemporaryDir folder;
    e2e::SampleGame game(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        QTemporaryDir installRoot;
        e2e::Installer installer(installRoot.path(), game);
        installer.PlaceMiniDownloader(game);
        // A false result means the run ended before its predicate held, so the kill point was
        // never reached.
        ASSERT_TRUE(installer.RunHarnessAndKill(c.when)) << "the run ended before the point";
        const std::vector<e2e::Event> events = installer.RunThenCheck(game);
        EXPECT_EQ(Count(events, "SigError"), 0)
            << Texts(events, "SigError").join('\n').toStdString();
        // Two SigGameReady: one for the finishing run, one for the check after it.
        EXPECT_EQ(Count(events, "SigGameReady"), 2);
        // The run alone completes the game; the check after it repairs nothing.
        EXPECT_EQ(installer.CompareRunWith(game), QString());
        EXPECT_EQ(installer.RepairsAfterRun(game, events), QString());
        EXPECT_EQ(installer.CompareWith(game), QString());
    }
}

} // namespace
