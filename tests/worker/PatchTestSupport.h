#pragma once

// Helpers of the pak patching and file check tests: a worker that runs one
// step on its own thread, real zip paks written and read back with Python's
// zipfile, and parts padded to look full without filling the disk.
#include "WorkerTestSupport.h"

#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"
#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

// Readable texts and bytes in the failures of these tests.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << (bytes.size() > 200 ? bytes.left(200) + "..." : bytes).toStdString() << '"'
         << " (" << bytes.size() << " bytes)";
}

namespace pakpatch_test {

// The name of the stored entry that pads a part to a given size.
inline const QString kPadEntry = QStringLiteral("pad.bin");

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline quint32 Crc(const QByteArray& bytes) {
    return static_cast<quint32>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()),
                                      static_cast<uInt>(bytes.size())));
}

// Writes a zip pak with Python's zipfile: the entries deflated, and when
// `padBytes` is not 0 a stored entry of that many zero bytes whose data is a
// hole in the file, so the pak's size on disk reads as full while it takes
// almost no room.
inline void MakePak(const QString& path, const std::map<QString, QByteArray>& entries,
                    qint64 padBytes = 0) {
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    QStringList arguments{
        QStringLiteral("-c"),
        QStringLiteral("import sys, zipfile\n"
                       "zero = bytes(1 << 20)\n"
                       "class Sparse:\n"
                       "    def __init__(self, f): self.f = f\n"
                       "    def write(self, b):\n"
                       "        if len(b) and b == zero[:len(b)]:\n"
                       "            self.f.seek(len(b), 1)\n"
                       "            return len(b)\n"
                       "        return self.f.write(b)\n"
                       "    def __getattr__(self, name): return getattr(self.f, name)\n"
                       "path, pad = sys.argv[1], int(sys.argv[2])\n"
                       "with open(path, 'wb') as raw:\n"
                       "    z = zipfile.ZipFile(Sparse(raw), 'w', zipfile.ZIP_DEFLATED)\n"
                       "    for i in range(3, len(sys.argv), 2):\n"
                       "        z.write(sys.argv[i + 1], sys.argv[i])\n"
                       "    if pad:\n"
                       "        info = zipfile.ZipInfo('pad.bin')\n"
                       "        info.compress_type = zipfile.ZIP_STORED\n"
                       "        info.file_size = pad\n"
                       "        with z.open(info, 'w') as out:\n"
                       "            left = pad\n"
                       "            while left:\n"
                       "                n = min(left, len(zero))\n"
                       "                out.write(zero if n == len(zero) else zero[:n])\n"
                       "                left -= n\n"
                       "    z.close()\n"),
        path, QString::number(padBytes)};
    int index = 0;
    for (const auto& [name, bytes] : entries) {
        const QString file = staging.filePath(QString::number(index++));
        WriteFile(file, bytes);
        arguments << name << file;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// The entries of a zip pak as Python's zipfile reads them (which checks each
// entry's CRC); the padding entry is named but not read. Empty when the file
// is missing or no zip.
inline std::map<QString, QByteArray> ReadPak(const QString& path) {
    std::map<QString, QByteArray> entries;
    if (!QFileInfo::exists(path))
        return entries;
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile, json, base64\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "out = {}\n"
                                 "for info in z.infolist():\n"
                                 "    out[info.filename] = '' if info.filename == 'pad.bin' \\\n"
                                 "        else base64.b64encode(z.read(info)).decode()\n"
                                 "print(json.dumps(out))\n"),
                  path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject object = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        entries[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    return entries;
}

// A worker that runs one step on its own thread, as the patch run does.
class StepWorker : public LauncherThread {
public:
    using LauncherThread::LauncherThread;
    std::function<void(StepWorker&)> step;

protected:
    void run() override { step(*this); }
};

// What a step said on the way: its error lines and its count signals, taken
// on the worker thread.
struct StepRecord {
    std::mutex mutex;
    std::vector<QString> errors;
    std::vector<std::pair<int, int>> counts;
};

// A bound engine, a worker and a temporary current folder; the test's thread
// plays the window and answers every question with 0.
class PakStepTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(binding.InitCrySystem()); }
    void TearDown() override { binding.ReleaseCrySystem(); }

    // Runs `step` on the worker thread. `whileRunning` (when set) is called on
    // the test's thread until the worker has finished.
    void RunStep(const std::function<void(StepWorker&)>& step,
                 const std::function<void()>& whileRunning = {}) {
        worker.step = step;
        QObject::connect(&worker, &LauncherThread::SigShowMessageBox, &worker,
                         [&](quint32, const QString&) { wait.WakeWorker(0); });
        QObject::connect(
            &worker, &LauncherThread::SigError, &worker,
            [&](const QString& text) {
                const std::lock_guard lock(record.mutex);
                record.errors.push_back(text);
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &LauncherThread::SigCountText, &worker,
            [&](int count, int max) {
                const std::lock_guard lock(record.mutex);
                record.counts.emplace_back(count, max);
            },
            Qt::DirectConnection);
        worker.BeginPatch(QDir(folder.Path()));
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                if (whileRunning)
                    whileRunning();
                return worker.isFinished();
            },
            60000));
        worker.wait();
        QObject::disconnect(&worker, nullptr, &worker, nullptr);
    }

    // Whether a file below `folder` is visible through the engine's mounted paks.
    bool Mounted(const QString& path) const { return engine::FindFileInPak(path); }

    bool LogHasErrorLine() const {
        for (const QString& line : worker.Log().Lines())
            if (line.contains(QStringLiteral("[Error]")))
                return true;
        return false;
    }

    TempCurrentFolder folder;
    engine::EngineBinding binding{QStringLiteral(PAK_MODULE_FOLDER)};
    ReplyWait wait;
    StepWorker worker{&wait};
    StepRecord record;
};

} // namespace pakpatch_test
