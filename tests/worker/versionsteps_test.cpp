// Which version steps a patch run applies, and which version counts as
// installed: the checkpoint of a cut-off step before the client's own.
#include "WorkerTestSupport.h"
#include "tests/platform/PeImageBuilder.h"

#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"
#include "worker/VersionSteps.h"

#include <QFile>

#include <initializer_list>
#include <string>

namespace {

// Packs four 16-bit parts into one version, highest part first, so versions compare as plain
// numbers: V(1, 0, 1, 0) is 1<<48 | 1<<16, above V(1, 0, 0, 5). Each part must fit in 16 bits or
// it spills into the part above.
constexpr quint64 V(quint64 a, quint64 b, quint64 c, quint64 d) {
    return a << 48 | b << 32 | c << 16 | d;
}

// Every version gets the same one-file entry; the plans here are checked only by their versions
// and start marks.
lists::VersionMap Versions(std::initializer_list<quint64> versions) {
    lists::VersionMap map;
    for (const quint64 version : versions)
        map[version] = {{QStringLiteral("v.pak")}, {0}, false};
    return map;
}

// "1.0.0.0s 1.0.0.1": the steps in order, "s" marking the start step.
std::string Describe(const versionsteps::Plan& plan) {
    // A plan without steps reads just "full:" or "update:", with no trailing space, which the
    // empty cases below expect.
    std::string text = plan.fullInstall ? "full:" : "update:";
    for (const versionsteps::VersionStep& step : plan.steps) {
        text += ' ' + std::to_string(step.version >> 48) + '.' +
                std::to_string(step.version >> 32 & 0xFFFF) + '.' +
                std::to_string(step.version >> 16 & 0xFFFF) + '.' +
                std::to_string(step.version & 0xFFFF) + (step.start ? "s" : "");
    }
    return text;
}

TEST(VersionStepsTest, StepsFromTheInstalledVersion) {
    const struct {
        const char* label;
        quint64 installed;
        lists::VersionMap versions;
        lists::VersionMap starts;
        const char* steps;
    } cases[] = {
        {"nothing installed, with a start version", 0, Versions({V(1, 0, 0, 1), V(1, 0, 0, 2)}),
         Versions({V(1, 0, 0, 0)}), "full: 1.0.0.0s 1.0.0.1 1.0.0.2"},
        {"the smallest start version starts it", 0, Versions({V(1, 0, 0, 2), V(1, 0, 0, 3)}),
         Versions({V(1, 0, 0, 2), V(1, 0, 0, 0)}), "full: 1.0.0.0s 1.0.0.2 1.0.0.3"},
        {"a middle version installed", V(1, 0, 0, 1),
         Versions({V(1, 0, 0, 1), V(1, 0, 0, 2), V(1, 0, 0, 3)}), Versions({V(1, 0, 0, 0)}),
         "update: 1.0.0.2 1.0.0.3"},
        {"between two listed versions",
         V(1, 0, 0, 5),
         Versions({V(1, 0, 0, 1), V(1, 0, 1, 0)}),
         {},
         "update: 1.0.1.0"},
        {"above every listed version", V(2, 0, 0, 0), Versions({V(1, 0, 0, 1)}), {}, "update:"},
        {"below every listed version, no start version",
         V(0, 9, 0, 0),
         Versions({V(1, 0, 0, 1), V(1, 0, 0, 2)}),
         {},
         "full: 1.0.0.1 1.0.0.2"},
        {"nothing listed", V(1, 0, 0, 0), {}, {}, "full:"},
    };
    // The label goes into the failure message, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(Describe(versionsteps::PlanSteps(c.installed, c.versions, c.starts)), c.steps)
            << c.label;
}

class InstalledVersionTest : public ::testing::Test {
protected:
    // Makes the parent folders first so nested names such as "Bin32/..." can be written; a failed
    // open returns only from this helper, not from the test.
    void Write(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(folder.FilePath(name)).absolutePath());
        QFile file(folder.FilePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Builds a PE image carrying the given file version at the client's path, which Installed then
    // reads.
    void WriteClient(std::array<std::uint16_t, 4> version) {
        PeImageBuilder image;
        image.fileVersion = version;
        const std::vector<unsigned char> bytes = image.Build();
        Write("Bin32/tavro2main.exe", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<qsizetype>(bytes.size())));
    }
    quint64 Installed() { return worker.InstalledVersion(folder.FilePath("Bin32/tavro2main.exe")); }

    // Members are built in order and destroyed in reverse: the worker holds a pointer to wait, so
    // wait is declared before it and outlives it.
    TempCurrentFolder folder; // the worker's install folder until a run sets it
    ReplyWait wait;
    LauncherThread worker{&wait};
};

TEST_F(InstalledVersionTest, ACheckpointBelowTheClientsVersionTakesPrecedence) {
    WriteClient({1, 0, 0, 2});
    EXPECT_EQ(Installed(), V(1, 0, 0, 2)) << "no checkpoint: the client's version";
    // ASSERT, since the checks after it depend on the checkpoint being on disk.
    ASSERT_TRUE(worker.WriteResumeFile(QDir(folder.Path()), V(1, 0, 0, 1)));
    EXPECT_EQ(Installed(), V(1, 0, 0, 1));
    // Overwrites the checkpoint's file with bytes that do not decode, which counts as nothing
    // installed, not as the client's version.
    Write("resume.dat", "damaged");
    EXPECT_EQ(Installed(), 0u) << "a broken checkpoint: a full installation";
    // Both the checkpoint and the client go, leaving no source for a version.
    worker.RemoveResumeFile(QDir(folder.Path()));
    QFile::remove(folder.FilePath("Bin32/tavro2main.exe"));
    EXPECT_EQ(Installed(), 0u) << "neither: nothing installed";
}

} // namespace
