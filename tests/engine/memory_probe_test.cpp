// A real program with routed allocations: bound to the module beside it
// before main, counters moving, and exit code 1 without a usable module.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// exitCode stays -1 when the program timed out or did not end with a normal exit.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test copies the probe program into its own subfolder of a fresh temporary folder, so the
// program only finds the module placed beside it.
class MemoryProbe : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Copies the probe, and the module copy `module` (empty: none) beside it,
    // into `subfolder`; runs it with `workingFolder` as its current folder.
    Outcome Run(const QString& subfolder, const QString& module,
                const QString& workingFolder = {}) {
        const QString dir = folder_.filePath(subfolder);
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString program = dir + "/probe";
        EXPECT_TRUE(QFile::copy(MEMORY_PROBE_PATH, program));
        if (!module.isEmpty()) {
            EXPECT_TRUE(QFile::copy(QString(PAK_MODULE_COPIES) + "/" + module + "/pak.dll",
                                    dir + "/pak.dll"));
        }
        QProcess process;
        // Runs in the program's own folder unless a test names another, which lets a test put a
        // module only in the current folder.
        process.setWorkingDirectory(workingFolder.isEmpty() ? dir : workingFolder);
        process.start(program, {});
        Outcome outcome;
        // Waits up to 60 seconds; on timeout the default outcome, with exit code -1 and empty
        // output, is returned.
        if (!process.waitForFinished(60000))
            return outcome;
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    // Finds the first output line of the form "key value" and parses the value, for example
    // "requested 12000" gives 12000; -1 when no line matches.
    static long long Value(const QString& out, const QString& key) {
        for (const QString& line : out.split('\n'))
            if (line.startsWith(key + ' '))
                return line.mid(key.size() + 1).toLongLong();
        return -1;
    }

    QTemporaryDir folder_;
};

TEST_F(MemoryProbe, AllocationsGoThroughTheModuleAndAreCounted) {
    const Outcome outcome = Run("bound", "plain");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    // Uses lower bounds, so output lines beyond the ones checked do not break the test.
    EXPECT_GT(Value(outcome.out, "before"), 0); // counted from before main
    EXPECT_GE(Value(outcome.out, "allocations"), 101);
    EXPECT_GE(Value(outcome.out, "requested"), 100 * 100 + 1000);
    // Each reservation counted is at least as large as its request, so allocated can never fall
    // below requested.
    EXPECT_GE(Value(outcome.out, "allocated"), Value(outcome.out, "requested"));
    EXPECT_GE(Value(outcome.out, "freed"), Value(outcome.out, "requested"));
}

// Each case must end with exit code 1 and its own message on stderr, and print nothing containing
// "main".
TEST_F(MemoryProbe, EndsWithCodeOneWithoutAUsableModule) {
    struct Case {
        const char* name;
        const char* module;
        const char* message;
    };
    const Case cases[] = {
        {"no module beside the program", "", "Memory Manager: Could not access \""},
        {"a module without the memory exports", "no-memory",
         "Memory Manager: failed CryGetProcAddress"},
    };
    // An empty module name makes Run copy no module beside the program.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Run(c.name, c.module);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
        EXPECT_FALSE(outcome.out.contains("main")); // it ended before main
    }
}

// A usable module only in the current folder still gives exit code 1, and the error names the path
// beside the program, the only place the program looked.
TEST_F(MemoryProbe, NeverTakesTheModuleFromTheCurrentFolder) {
    const QString current = folder_.filePath("current");
    ASSERT_TRUE(QDir().mkpath(current));
    ASSERT_TRUE(QFile::copy(QString(PAK_MODULE_COPIES) + "/plain/pak.dll", current + "/pak.dll"));
    const Outcome outcome = Run("program", "", current);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(folder_.filePath("program/pak.dll")))
        << outcome.err.toStdString();
}

} // namespace
