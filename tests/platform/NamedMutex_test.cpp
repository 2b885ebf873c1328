/*
 * Checks named mutexes made by NamedMutex::Create within one process, across processes, and as
 * files in the fixture's runtime folder. Other processes run the PLATFORM_PROBE program, which, by
 * these assertions, prints one line: "new" or "existed" in its probe and hold modes, and "ready"
 * in idle mode. A holder keeps running until the test closes its input or kills it.
 */
#include "platform/NamedMutex.h"

#include "ChildProcess.h"
#include "RuntimeFolderFixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <utility>
#include <vector>

using platform::NamedMutex;

namespace {

// Arguments for the probe program: its path, then the mode, then the mutex name.
std::vector<std::string> Probe(const std::string& mode, const std::string& name) {
    return {PLATFORM_PROBE, mode, name};
}

// What a fresh handle created now in another process finds.
std::string StateSeenByOtherProcess(const std::string& name) {
    ChildProcess probe(Probe("probe", name));
    const std::string state = probe.readLine();
    probe.wait();
    return state;
}

class NamedMutexTest : public RuntimeFolderFixture {};

TEST_F(NamedMutexTest, LivesWhileAnyHandleOfTheProcessIsOpen) {
    NamedMutex first = NamedMutex::Create("Tavro2");
    ASSERT_TRUE(first.isValid());
    EXPECT_FALSE(first.alreadyExisted());

    NamedMutex second = NamedMutex::Create("Tavro2");
    ASSERT_TRUE(second.isValid());
    EXPECT_TRUE(second.alreadyExisted());

    // Moving a handle keeps it; closing one keeps the mutex for the other.
    NamedMutex moved = std::move(first);
    EXPECT_TRUE(moved.isValid());
    EXPECT_FALSE(first.isValid());
    moved.close();
    // The handle Create returns here is a temporary destroyed at the end of the statement, so it
    // leaves no lasting handle; at this point only `second` still holds the mutex.
    EXPECT_TRUE(NamedMutex::Create("Tavro2").alreadyExisted());

    second.close();
    EXPECT_FALSE(NamedMutex::Create("Tavro2").alreadyExisted());
}

TEST_F(NamedMutexTest, NamesAreDistinctAndStayInsideTheRuntimeFolder) {
    const std::vector<std::string> names = {
        "Tavro2",         "tavro2", "Tavro2 ", "../Tavro2", "a/b",
        "Global\\Tavro2", ".",      "..",      "%54avro2",  "이름"};
    // Every handle stays open in `held`, so a name that mapped to an earlier name's file would
    // report alreadyExisted.
    std::vector<NamedMutex> held;
    for (const std::string& name : names) {
        held.push_back(NamedMutex::Create(name));
        EXPECT_TRUE(held.back().isValid()) << name;
        EXPECT_FALSE(held.back().alreadyExisted()) << name << " collides with an earlier name";
    }
    for (const std::string& name : names)
        EXPECT_TRUE(NamedMutex::Create(name).alreadyExisted()) << name;

    const QFileInfoList files =
        QDir(runtimeFolder()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // One regular file per name: no name may make a subfolder or share a file. "../Tavro2" must
    // not land in the parent folder, which the last check looks at.
    EXPECT_EQ(files.size(), static_cast<qsizetype>(names.size()));
    for (const QFileInfo& file : files)
        EXPECT_TRUE(file.isFile()) << file.filePath().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(runtimeFolder()).path() + "/Tavro2"));
}

TEST_F(NamedMutexTest, EmptyNameGivesNoHandle) {
    const NamedMutex mutex = NamedMutex::Create("");
    EXPECT_FALSE(mutex.isValid());
    EXPECT_FALSE(mutex.alreadyExisted());
}

TEST_F(NamedMutexTest, SeenAcrossProcessesBothWays) {
    {
        ChildProcess holder(Probe("hold", "Tavro2"));
        ASSERT_EQ(holder.readLine(), "new");
        EXPECT_TRUE(NamedMutex::Create("Tavro2").alreadyExisted());
        // Closing its input lets the holder end; a status of 0 means it exited normally.
        holder.closeInput();
        ASSERT_EQ(holder.wait(), 0);
    }
    EXPECT_EQ(StateSeenByOtherProcess("Tavro2"), "new");

    NamedMutex mine = NamedMutex::Create("Tavro2");
    ASSERT_FALSE(mine.alreadyExisted());
    EXPECT_EQ(StateSeenByOtherProcess("Tavro2"), "existed");
    mine.close();
    EXPECT_EQ(StateSeenByOtherProcess("Tavro2"), "new");
}

TEST_F(NamedMutexTest, KilledProcessLetsGo) {
    ChildProcess holder(Probe("hold", "Tavro2"));
    ASSERT_EQ(holder.readLine(), "new");
    EXPECT_EQ(StateSeenByOtherProcess("Tavro2"), "existed");

    // SIGKILL leaves the holder no chance to close its handle, so a free mutex afterwards shows
    // that the release needs no cleanup in the holder.
    holder.kill(SIGKILL);
    const int status = holder.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(NamedMutex::Create("Tavro2").alreadyExisted());
}

TEST_F(NamedMutexTest, StartedProgramDoesNotInheritTheHandle) {
    NamedMutex mine = NamedMutex::Create("Tavro2");
    ASSERT_FALSE(mine.alreadyExisted());
    // A plain child inherits every descriptor that is not close-on-exec.
    ChildProcess child({PLATFORM_PROBE, "idle"});
    ASSERT_EQ(child.readLine(), "ready");

    mine.close();
    // The idle child is still running here, so "new" shows it received nothing that keeps the
    // mutex held after this process closes its handle.
    EXPECT_EQ(StateSeenByOtherProcess("Tavro2"), "new");
}

} // namespace
