/*
 * Runs Python's zipfile through "python3 -c" with two embedded scripts, one that rewrites the paks
 * and one that checks them. Each public call first has WriteManifest store the updates under
 * workFolder_/updates: one .dat file per update plus manifest.json, which lists each update's pak,
 * name, data file and SHA-256 hex. RunPython then runs a script on that manifest (and, for Verify,
 * the pak paths) and returns whether it exited cleanly, along with its trimmed standard output.
 * Rewrite reads that output as seconds; Verify accepts only the exact text "ok".
 */
#include "PythonZip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

namespace {

// Every replacement is read into memory before the clock starts, so the time covers only the
// copying. Each pak is copied member by member into pak + '.rewrite', keeping each member's
// compression type at level 1, and is then moved over the pak. A name given twice for one pak
// keeps its last data.
const char kRewriteScript[] = R"(
import json, os, sys, time, zipfile
updates = json.load(open(sys.argv[1]))
by_pak = {}
for u in updates:
    by_pak.setdefault(u['pak'], {})[u['name']] = open(u['file'], 'rb').read()
start = time.perf_counter()
for pak, replaced in by_pak.items():
    temp = pak + '.rewrite'
    with zipfile.ZipFile(pak) as old, zipfile.ZipFile(temp, 'w') as new:
        for info in old.infolist():
            data = replaced.get(info.filename)
            if data is None:
                data = old.read(info)
            new.writestr(info, data, compress_type=info.compress_type, compresslevel=1)
    os.replace(temp, pak)
print(time.perf_counter() - start)
)";

// testzip reads every member of each pak and reports the first one whose CRC fails. Then each
// updated member must hash to the manifest's SHA-256. The script ends normally either way, so only
// its printed text tells ok from failed.
const char kVerifyScript[] = R"(
import hashlib, json, sys, zipfile
updates = json.load(open(sys.argv[1]))
paks = sys.argv[2:]
ok = True
for pak in paks:
    with zipfile.ZipFile(pak) as z:
        bad = z.testzip()
        if bad is not None:
            print('bad member', bad, 'in', pak); ok = False
for u in updates:
    with zipfile.ZipFile(u['pak']) as z:
        if hashlib.sha256(z.read(u['name'])).hexdigest() != u['sha256']:
            print('wrong content', u['name'], 'in', u['pak']); ok = False
print('ok' if ok else 'failed')
)";

struct Result {
    bool ok = false;
    QString out;
};

// Standard output is captured while errors pass through. It waits with no time limit, and a
// program that does not start gives the default Result: not ok, with empty output.
Result RunPython(const char* script, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("python3"),
                  QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1))
        return {};
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

} // namespace

PythonZip::PythonZip(QString workFolder) : workFolder_(std::move(workFolder)) {}

QString PythonZip::WriteManifest(const std::vector<PakSet::Update>& updates) const {
    const QString folder = workFolder_ + QStringLiteral("/updates");
    QDir().mkpath(folder);
    QJsonArray manifest;
    int index = 0;
    for (const PakSet::Update& update : updates) {
        // Data files are numbered by their position in updates and overwrite those of an earlier
        // call, as manifest.json does.
        const QString file = folder + QStringLiteral("/%1.dat").arg(index++);
        QFile out(file);
        // Any write failure returns an empty path, which Rewrite and Verify treat as failure.
        if (!out.open(QIODevice::WriteOnly) || out.write(update.data) != update.data.size())
            return {};
        manifest.append(QJsonObject{
            {QStringLiteral("pak"), update.pak},
            {QStringLiteral("name"), update.name},
            {QStringLiteral("file"), file},
            {QStringLiteral("sha256"),
             QString::fromLatin1(
                 QCryptographicHash::hash(update.data, QCryptographicHash::Sha256).toHex())}});
    }
    const QString path = folder + QStringLiteral("/manifest.json");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(QJsonDocument(manifest).toJson());
    return path;
}

std::optional<double> PythonZip::Rewrite(const std::vector<PakSet::Update>& updates) const {
    const QString manifest = WriteManifest(updates);
    if (manifest.isEmpty())
        return std::nullopt;
    const Result result = RunPython(kRewriteScript, {manifest});
    bool ok = false;
    // The script prints only the elapsed seconds, so any other output fails this parse.
    const double seconds = result.out.toDouble(&ok);
    if (!result.ok || !ok)
        return std::nullopt;
    return seconds;
}

bool PythonZip::Verify(const QStringList& paks, const std::vector<PakSet::Update>& updates) const {
    const QString manifest = WriteManifest(updates);
    if (manifest.isEmpty())
        return false;
    const Result result = RunPython(kVerifyScript, QStringList{manifest} + paks);
    // Anything other than exactly "ok", including diagnostics printed before it, is shown on
    // stderr.
    if (result.out != QLatin1String("ok"))
        QTextStream(stderr) << result.out << Qt::endl;
    return result.ok && result.out == QLatin1String("ok");
}
