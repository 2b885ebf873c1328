/*
 * Builds reference archives and checks them with Python's zipfile, driven through short scripts
 * run as child processes. WritePythonZip copies each member's bytes into a temporary folder and
 * lists them in a JSON manifest, which a Python script turns into an archive. ReadPythonZip runs
 * another script that prints each member's size and SHA-256 as JSON, and parses that into a
 * PythonView. ExpectPythonReads compares that view with the expected content. The seeded byte
 * generators let a test rebuild the same expected content at any time.
 */
#pragma once

// Reference archives written and read by another zip implementation:
// Python's zipfile module and Info-ZIP's zip and unzip.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace ziptest {

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProcessResult RunProgram(const QString& program, const QStringList& arguments,
                                const QString& folder = {}) {
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    ProcessResult result;
    // Allows 30 s to start and 10 minutes to finish. If either fails, it returns exit code -1 with
    // Qt's error text in err and no output.
    if (!process.waitForStarted(30000) || !process.waitForFinished(600000)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    // A crash counts as -1, so callers that expect 0 fail.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

inline ProcessResult RunPython(const char* script, const QStringList& arguments) {
    // With -c, the script sees the arguments as sys.argv[1] onward.
    return RunProgram("python3", QStringList{"-c", QString::fromUtf8(script)} + arguments);
}

// Bytes that do not compress, from a seeded generator.
inline QByteArray RandomBytes(std::size_t size, unsigned seed) {
    // The same seed always yields the same bytes, so expected content can be regenerated.
    std::mt19937 generator(seed);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Bytes that compress well.
inline QByteArray TextBytes(std::size_t size, unsigned seed) {
    static const char words[] = "pak zip data texture level shader sound ";
    std::mt19937 generator(seed);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size));
    while (static_cast<std::size_t>(bytes.size()) < size)
        bytes.append(words[generator() % (sizeof words - 1)]);
    return bytes;
}

inline QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    // The mkpath result is ignored; a missing folder shows up as the open failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Succeeds only when every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Member {
    std::string name; // as stored, backslashes and all
    QByteArray data;
    // False stores the member uncompressed.
    bool deflate = true;
};

// Writes `members` into a new zip archive with Python's zipfile.
inline void WritePythonZip(const QString& zipPath, const std::vector<Member>& members,
                           bool forceZip64 = false) {
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(zipPath).absolutePath()));
    QJsonArray manifest;
    int index = 0;
    for (const Member& member : members) {
        // Staged files are named by their index, so member names with slashes or backslashes never
        // become paths here.
        const QString file = staging.filePath(QString::number(index++));
        ASSERT_TRUE(WriteFile(file, member.data));
        manifest.append(QJsonObject{{"name", QString::fromStdString(member.name)},
                                    {"file", file},
                                    {"deflate", member.deflate}});
    }
    const QString manifestPath = staging.filePath("manifest.json");
    ASSERT_TRUE(WriteFile(manifestPath, QJsonDocument(manifest).toJson()));
    // Writing through archive.open with force_zip64 adds zip64 fields even to small entries when
    // the flag is set.
    static const char script[] = R"(
import json, sys, zipfile
zip_path, manifest, force = sys.argv[1], json.load(open(sys.argv[2])), sys.argv[3] == '1'
with zipfile.ZipFile(zip_path, 'w') as archive:
    for member in manifest:
        info = zipfile.ZipInfo(member['name'], date_time=(2020, 1, 2, 3, 4, 6))
        info.compress_type = zipfile.ZIP_DEFLATED if member['deflate'] else zipfile.ZIP_STORED
        data = open(member['file'], 'rb').read()
        with archive.open(info, 'w', force_zip64=force) as out:
            out.write(data)
)";
    const ProcessResult result = RunPython(script, {zipPath, manifestPath, forceZip64 ? "1" : "0"});
    // A fatal failure returns only from this function, so callers must check HasFatalFailure
    // themselves.
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
}

struct PythonView {
    bool valid = false; // zipfile opened it and testzip found no bad member
    std::map<std::string, std::pair<std::uint64_t, QString>> members; // name -> size, sha256
};

// What Python's zipfile reads from an archive: every member's size and SHA-256.
inline PythonView ReadPythonZip(const QString& zipPath) {
    static const char script[] = R"(
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    members = {}
    for info in archive.infolist():
        data = archive.read(info)
        members[info.filename] = [len(data), hashlib.sha256(data).hexdigest()]
print(json.dumps({'bad': bad, 'members': members}))
)";
    PythonView view;
    const ProcessResult result = RunPython(script, {zipPath});
    if (result.exitCode != 0) {
        ADD_FAILURE() << "python could not read " << zipPath.toStdString() << ": "
                      << result.err.toStdString();
        return view;
    }
    const QJsonObject root = QJsonDocument::fromJson(result.out).object();
    // testzip returns the name of the first bad member or None, and None arrives as JSON null.
    view.valid = root.value("bad").isNull();
    const QJsonObject members = root.value("members").toObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
        const QJsonArray entry = it.value().toArray();
        // Sizes arrive as JSON doubles, which are exact up to 2^53 bytes.
        view.members[it.key().toStdString()] = {static_cast<std::uint64_t>(entry.at(0).toDouble()),
                                                entry.at(1).toString()};
    }
    return view;
}

// Expects Python to read exactly `expected` (name -> content) from the archive.
inline void ExpectPythonReads(const QString& zipPath,
                              const std::map<std::string, QByteArray>& expected) {
    const PythonView view = ReadPythonZip(zipPath);
    EXPECT_TRUE(view.valid);
    // A member count that differs stops the check before any per-name comparison.
    ASSERT_EQ(view.members.size(), expected.size());
    for (const auto& [name, data] : expected) {
        const auto found = view.members.find(name);
        ASSERT_NE(found, view.members.end()) << name;
        // Size and hash stand in for the bytes, which keeps Python's output short for large
        // members.
        EXPECT_EQ(found->second.first, static_cast<std::uint64_t>(data.size())) << name;
        EXPECT_EQ(found->second.second, Sha256(data)) << name;
    }
}

} // namespace ziptest
