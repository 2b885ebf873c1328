// BitTorrent comes from the module "ovtorrent.so", loaded with the first
// torrent batch: a program that links the transfers has no libtorrent mapped
// until then, and a module that cannot be loaded fails the batch with an
// error line that says why, not a crash. Each case runs a probe program
// (tests/torrent/TorrentModuleProbe.cpp) copied into a folder of its own.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    const char* besideProbe; // the content of an "ovtorrent.so" beside the probe, or null
    const char* report;      // the probe's report, error lines left out
    const char* error;       // how its one error line starts, or null for none
};

const Case kCases[] = {
    // Without a module beside it, a test build loads the one it built.
    {"built module", nullptr, "before absent\nresult 1\nafter loaded\n", nullptr},
    {"not a library", "not a library\n", "before absent\nresult 0\nafter absent\n",
     "error [trt err] - the module "},
};

TEST(TorrentModule, IsLoadedWithTheFirstBatchAndItsAbsenceIsAnErrorLine) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString probe = folder.filePath("probe");
        ASSERT_TRUE(QFile::copy(TORRENT_MODULE_PROBE, probe));
        if (c.besideProbe != nullptr) {
            QFile module(folder.filePath("ovtorrent.so"));
            ASSERT_TRUE(module.open(QIODevice::WriteOnly));
            module.write(c.besideProbe);
        }
        QProcess process;
        process.start(probe, {folder.path()});
        ASSERT_TRUE(process.waitForFinished(60000)) << process.errorString().toStdString();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QByteArray report;
        QList<QByteArray> errors;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            if (line.startsWith("error "))
                errors << line;
            else if (!line.isEmpty())
                report += line + '\n';
        }
        EXPECT_EQ(report.toStdString(), c.report);
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        } else {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
            EXPECT_TRUE(errors[0].contains(folder.filePath("ovtorrent.so").toUtf8()))
                << errors[0].toStdString();
        }
    }
}

} // namespace
