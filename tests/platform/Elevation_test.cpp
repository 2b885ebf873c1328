#include "platform/PkexecElevation.h"

#include "ProbeReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::PkexecElevation;

namespace {

constexpr uid_t kNobody = 65534;

struct FolderCase {
    const char* name;
    mode_t mode; // 0 for a folder that does not exist
    bool needsElevation;
};

const FolderCase kFolders[] = {
    {"writable", 0777, false},
    {"read-only", 0555, true},
    {"not searchable", 0666, true},
    {"missing", 0, true},
};

struct Outcome {
    bool needs;
    bool canWrite;
};

// The decision for each folder beside what really happens when the same
// user tries to create a file there.
std::vector<Outcome> Evaluate(const std::vector<QString>& folders) {
    const PkexecElevation elevation;
    std::vector<Outcome> outcomes;
    for (const QString& folder : folders) {
        const QByteArray file = QFile::encodeName(folder + "/probe-file");
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(file.constData());
        }
        outcomes.push_back({elevation.NeedsElevation(folder), fd >= 0});
    }
    return outcomes;
}

// Evaluate() as the unprivileged user "nobody", in a child process.
std::vector<Outcome> EvaluateAsNobody(const std::vector<QString>& folders) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(1);
        for (const Outcome& outcome : Evaluate(folders)) {
            const char bytes[2] = {char(outcome.needs), char(outcome.canWrite)};
            if (::write(pipeFds[1], bytes, 2) != 2)
                ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::vector<Outcome> outcomes;
    char bytes[2];
    while (::read(pipeFds[0], bytes, 2) == 2)
        outcomes.push_back({bytes[0] != 0, bytes[1] != 0});
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return outcomes;
}

TEST(PkexecElevation, NeedsElevationExactlyWhereTheProgramFolderCannotBeWritten) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    std::vector<QString> folders;
    for (const FolderCase& c : kFolders) {
        folders.push_back(base.filePath(c.name));
        if (c.mode == 0)
            continue;
        ASSERT_TRUE(QDir().mkdir(folders.back()));
        ASSERT_EQ(::chmod(QFile::encodeName(folders.back()).constData(), c.mode), 0);
    }

    // Root writes wherever it likes: the decision must say so too.
    const bool root = ::geteuid() == 0;
    const std::vector<Outcome> mine = Evaluate(folders);
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(mine[i].needs, !mine[i].canWrite) << kFolders[i].name;

    // The folders as an ordinary user sees them.
    const std::vector<Outcome> user = root ? EvaluateAsNobody(folders) : mine;
    ASSERT_EQ(user.size(), folders.size()) << "the unprivileged check did not run";
    for (size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(user[i].needs, kFolders[i].needsElevation) << kFolders[i].name;
        EXPECT_EQ(user[i].needs, !user[i].canWrite) << kFolders[i].name;
    }
}

class RestartElevatedTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tools_.isValid());
        path_ = qgetenv("PATH");
    }
    void TearDown() override { qputenv("PATH", path_); }

    // Puts a stand-in "pkexec" (the probe, which reports how it was started)
    // first on PATH.
    void InstallPkexec() {
        ASSERT_TRUE(QFile::link(QStringLiteral(PLATFORM_PROBE), tools_.filePath("pkexec")));
        qputenv("PATH", tools_.path().toLocal8Bit() + ":" + path_);
    }
    QString reportPath() const { return tools_.filePath("pkexec.report"); }

    QTemporaryDir tools_;
    QByteArray path_;
};

TEST_F(RestartElevatedTest, HandsTheProgramAndEachArgumentToPkexec) {
    InstallPkexec();
    struct Case {
        QString program;
        QString expected;
    };
    const Case cases[] = {
        {"/opt/tavro2/ovlauncher", "/opt/tavro2/ovlauncher"},
        {"ovinstaller", QDir::currentPath() + "/ovinstaller"},
    };
    const QStringList arguments = {"Tk9x2Q", "-id", "player@vorn", "with space", "", "\"x\""};
    for (const Case& c : cases) {
        QFile::remove(reportPath());
        PkexecElevation elevation;
        ASSERT_TRUE(elevation.RestartElevated(c.program, arguments)) << c.program.toStdString();
        const auto report = ProbeReport::WaitFor(reportPath());
        ASSERT_TRUE(report.has_value()) << c.program.toStdString();
        ASSERT_EQ(report->args.size(), size_t(arguments.size()) + 2);
        EXPECT_EQ(report->args[0], tools_.filePath("pkexec").toStdString());
        EXPECT_EQ(report->args[1], c.expected.toStdString());
        for (qsizetype i = 0; i < arguments.size(); ++i)
            EXPECT_EQ(report->args[size_t(i) + 2], arguments[i].toStdString());
    }
}

TEST_F(RestartElevatedTest, FailsWithoutPkexec) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("PATH", empty.path().toLocal8Bit());
    PkexecElevation elevation;
    EXPECT_FALSE(elevation.RestartElevated("/opt/tavro2/ovlauncher", {"Tk9x2Q"}));
}

TEST_F(RestartElevatedTest, RefusesAProgramPathWithAQuote) {
    InstallPkexec();
    PkexecElevation elevation;
    EXPECT_FALSE(elevation.RestartElevated("\"/opt/tavro2/ovlauncher\"", {}));
    EXPECT_FALSE(QFile::exists(reportPath()));
}

} // namespace
