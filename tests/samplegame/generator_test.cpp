/*
 * Tests the sample game generator itself: that it is deterministic, and that it refuses
 * inconsistent descriptions. The first test generates the default sample twice into separate
 * temporary folders and compares both the file lists and every file's bytes. The second test
 * writes kDescription with one case's version spliced into its versions, then runs the generator
 * with the case's base URL and output folder. It expects either exit code 0 and a manifest, or
 * exit code 2, the case's refusal text on standard error, and the output folder left as it was.
 */
#include "tests/samplegame/SampleGameFolder.h"
#include "tests/samplegame/SampleGameGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Paths relative to folder, hidden files and subfolders included, sorted so that two folders
// compare regardless of iteration order. A folder that does not exist gives an empty list, which
// the refusal check expects when no output folder was made.
QStringList FilesBelow(const QString& folder) {
    const QDir root(folder);
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST(SampleGameGenerator, SameDescriptionGivesTheSameFiles) {
    const SampleGameFolder first;
    const SampleGameFolder second;
    ASSERT_TRUE(first.Generated()) << first.Errors().toStdString();
    ASSERT_TRUE(second.Generated()) << second.Errors().toStdString();
    const QStringList files = FilesBelow(first.Root());
    // Comparing the lists as joined text makes a failure show which names differ.
    ASSERT_EQ(files.join(u'\n').toStdString(), FilesBelow(second.Root()).join(u'\n').toStdString());
    for (const QString& file : files)
        EXPECT_TRUE(first.Bytes(file) == second.Bytes(file)) << file.toStdString();
}

// A small game: one plain file besides the client, one pak with one packed
// file, and the version of the case.
constexpr const char* kDescription = R"({
  "seed": 3,
  "client": "Bin32/tavro2main.exe",
  "repair_paks": [{"prefix": "", "pak": "chk.pak"}],
  "start": {
    "version": "1.0.0.0",
    "files": [{"name": "readme.txt", "size": 40}],
    "paks": [{"name": "base.pak", "parts": [[{"name": "game/a.lua", "size": 30}]]}]
  },
  "versions": [%1]
})";

// refusal is matched as a substring of the generator's standard error, not as a whole message.
struct GeneratorCase {
    const char* label;
    const char* version; // the one version after the start version
    const char* baseUrl;
    bool outFolderInUse;
    const char* refusal; // empty: the game is generated
};

// The first case must succeed. Every other case changes one thing from a valid setup and names the
// text its refusal must contain; for example "Mod" differs from "mod" only in case and is still
// refused.
const GeneratorCase kGeneratorCases[] = {
    {"a valid version", R"({"version": "1.0.0.1", "files": [
        {"name": "readme.txt", "attr": "mod", "size": 41}]})",
     "http://127.0.0.1:9000/", false, ""},
    {"a name leaving the install folder", R"({"version": "1.0.0.1", "files": [
        {"name": "../outside.txt", "size": 5}]})",
     "http://127.0.0.1:9000/", false, "'..' component"},
    {"an absolute name", R"({"version": "1.0.0.1", "files": [
        {"name": "/etc/outside.txt", "size": 5}]})",
     "http://127.0.0.1:9000/", false, "not a relative path"},
    {"an empty file", R"({"version": "1.0.0.1", "files": [
        {"name": "empty.txt", "size": 0}]})",
     "http://127.0.0.1:9000/", false, "size must be"},
    {"a modified file that is not installed", R"({"version": "1.0.0.1", "files": [
        {"name": "missing.txt", "attr": "mod", "size": 5}]})",
     "http://127.0.0.1:9000/", false, "is not installed"},
    {"an added file that exists", R"({"version": "1.0.0.1", "files": [
        {"name": "readme.txt", "attr": "add", "size": 5}]})",
     "http://127.0.0.1:9000/", false, "exists already"},
    {"an action word the patcher reads as add", R"({"version": "1.0.0.1", "files": [
        {"name": "readme.txt", "attr": "Mod", "size": 5}]})",
     "http://127.0.0.1:9000/", false, "is not one of"},
    {"a version below the start version", R"({"version": "0.9.0.0"})", "http://127.0.0.1:9000/",
     false, "does not follow"},
    {"a packed file outside its pak's folder", R"({"version": "1.0.0.1", "paks": [
        {"name": "base.pak", "files": [{"name": "Bin32/a.lua", "size": 5}]}]})",
     "http://127.0.0.1:9000/", false, "does not lie in the folder"},
    {"a part left empty", R"({"version": "1.0.0.1", "paks": [
        {"name": "base.pak", "files": [{"name": "game/a.lua", "attr": "del"}]}]})",
     "http://127.0.0.1:9000/", false, "left empty"},
    {"a full version deleting a pak", R"({"version": "1.0.0.1", "full": true, "paks": [
        {"name": "base.pak", "attr": "del"}]})",
     "http://127.0.0.1:9000/", false, "cannot delete a pak"},
    {"a file in the launcher's work folder", R"({"version": "1.0.0.1", "files": [
        {"name": "launcher/update.xml", "size": 5}]})",
     "http://127.0.0.1:9000/", false, "belongs to the launcher"},
    {"the client written by the description", R"({"version": "1.0.0.1", "files": [
        {"name": "Bin32/tavro2main.exe", "attr": "mod", "size": 5}]})",
     "http://127.0.0.1:9000/", false, "written by every version"},
    {"a base URL that is not http", R"({"version": "1.0.0.1"})", "ftp://127.0.0.1/", false,
     "must be an http URL"},
    {"an output folder in use", R"({"version": "1.0.0.1"})", "http://127.0.0.1:9000/", true,
     "is not an empty folder"},
};

TEST(SampleGameGenerator, RefusesDescriptionsThatMakeNoConsistentGame) {
    for (const GeneratorCase& c : kGeneratorCases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile description(dir.filePath(QStringLiteral("game.json")));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        // %1 in kDescription takes the case's version object, so versions holds exactly one entry
        // after the start version.
        description.write(
            QString::fromLatin1(kDescription).arg(QLatin1StringView(c.version)).toUtf8());
        description.close();
        const QString out = dir.filePath(QStringLiteral("out"));
        // An existing kept.txt makes the output folder non-empty. The check at the end then
        // expects it to be the only file left.
        if (c.outFolderInUse) {
            ASSERT_TRUE(QDir().mkpath(out));
            QFile kept(out + QStringLiteral("/kept.txt"));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        }

        const SampleGameGenerator::Result result = SampleGameGenerator::Run(
            {description.fileName(), QStringLiteral("--out"), out, QStringLiteral("--base-url"),
             QString::fromLatin1(c.baseUrl)});
        const QString refusal = QString::fromLatin1(c.refusal);
        // An empty refusal marks the success case; continue skips the refusal checks, which would
        // fail on the generated files.
        if (refusal.isEmpty()) {
            EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
            EXPECT_TRUE(QFile::exists(out + QStringLiteral("/expected/manifest.json")));
            continue;
        }
        // Exit code 2 is expected for every refusal, so a crash (-1) or another failure code does
        // not pass as a refusal.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.errors.contains(refusal)) << result.errors.toStdString();
        // Nothing is written for a refused description.
        EXPECT_EQ(FilesBelow(out),
                  c.outFolderInUse ? QStringList{QStringLiteral("kept.txt")} : QStringList{});
    }
}

} // namespace
