/*
 * Replays the versions published by the generated sample game through InstallReplay and checks the
 * result against the generator's expected/ folder and manifest. Each parameter case generates a
 * game, optionally cut at a middle version with --newest, reads version/versionlist.xml, and
 * applies the start version and every later version in order from that step's archives. After each
 * step, the client's file version must equal the step's version. At the end, the client folder
 * files must be present, and the folder listing, the file bytes, each pak part's entries and the
 * manifest must all describe the same game.
 */
#include "platform/FileVersion.h"
#include "tests/samplegame/InstallReplay.h"
#include "tests/samplegame/SampleGameChecks.h"
#include "tests/samplegame/SampleGameFolder.h"
#include "worker/VersionListReader.h"
#include "worker/VersionNumber.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString kClient = QStringLiteral("Bin32/tavro2main.exe");

// The client and engine libraries that must be in the client folder after
// patching; the folder is looked up ignoring case.
const char* const kClientFolderFiles[] = {
    "Tavro2Main.exe",      "Cry3DEngine.dll",     "CryAction.dll",  "CryAISystem.dll",
    "CryAnimation.dll",    "CryEntitySystem.dll", "CryFont.dll",    "CryInput.dll",
    "CryMovie.dll",        "CryNetwork.dll",      "CryPhysics.dll", "CryRenderD3D9.dll",
    "CryScriptSystem.dll", "CrySoundSystem.dll",  "CrySystem.dll",
};

struct ReplayCase {
    const char* label;
    const char* newest; // empty: every described version is published
};

// Lets gtest print a case by its label rather than as raw bytes.
void PrintTo(const ReplayCase& c, std::ostream* os) {
    *os << c.label;
}

struct Step {
    quint64 version;
    lists::VersionEntry entry;
};

// A full installation: the start version, then every listed version above it.
std::vector<Step> FullInstallation(const lists::VersionMap& versions,
                                   const lists::VersionMap& starts) {
    // Uses the first start entry; the test asserts that there is exactly one before calling this.
    // Listed versions at or below the start are skipped.
    std::vector<Step> steps;
    const auto& [start, startEntry] = *starts.begin();
    steps.push_back({start, startEntry});
    for (const auto& [version, entry] : versions)
        if (version > start)
            steps.push_back({version, entry});
    return steps;
}

// ReadFileVersion takes a path, so the client bytes are written to a temporary file first. The
// result is nullopt when there is no client, the write fails, or no version can be read.
std::optional<quint64> ClientVersion(const InstalledGame& game) {
    const auto client = game.files.find(kClient);
    if (client == game.files.end())
        return std::nullopt;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("client.exe")));
    if (!file.open(QIODevice::WriteOnly) || file.write(client->second) != client->second.size())
        return std::nullopt;
    // Closing first flushes the bytes to disk before ReadFileVersion opens the file.
    file.close();
    const std::optional<platform::FileVersion> version = platform::ReadFileVersion(file.fileName());
    return version ? std::optional<quint64>(version->packed()) : std::nullopt;
}

// Size in decimal and CRC as eight upper-case hex digits; a 40-byte readme.txt with CRC 0xABCD
// gives "file readme.txt 40 0000ABCD".
QString FileLine(const QString& path, qint64 size, quint32 crc) {
    return QStringLiteral("file %1 %2 %3").arg(path).arg(size).arg(CrcText(crc));
}

QString PackedLine(const QString& part, const QString& name, qint64 size, quint32 crc) {
    return QStringLiteral("packed %1 %2 %3 %4").arg(part, name).arg(size).arg(CrcText(crc));
}

std::string Lines(QStringList lines) {
    lines.sort();
    return lines.join(u'\n').toStdString();
}

// Produces the same sorted lines as DescribeFolder and DescribeManifest, so the three can be
// compared as strings. Packed files are listed under the path of the part that holds them.
std::string Describe(const InstalledGame& game) {
    QStringList lines;
    for (const auto& [path, bytes] : game.files)
        lines << FileLine(path, bytes.size(), Crc32(bytes));
    for (const auto& [pakName, pak] : game.paks)
        for (const auto& [number, part] : pak)
            for (const auto& [name, bytes] : part)
                lines << PackedLine(InstalledGame::PartPath(pakName, number), name, bytes.size(),
                                    Crc32(bytes));
    return Lines(lines);
}

// The folder expected/: a file that the model knows as a pak part is
// described by its packed files, every other file as a plain file.
std::string DescribeFolder(const SampleGameFolder& sample, const QStringList& partPaths) {
    const QDir root(sample.Path(QStringLiteral("expected")));
    QStringList lines;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = root.relativeFilePath(it.next());
        // The manifest is generator output rather than part of the game, so it is left out.
        if (path == u"manifest.json")
            continue;
        // The match is case-sensitive against the model's part paths. A part that cannot be read
        // yields no packed lines, and ZipEntries::Read has already recorded a failure.
        if (!partPaths.contains(path)) {
            const QByteArray bytes = sample.Bytes(QStringLiteral("expected/") + path);
            lines << FileLine(path, bytes.size(), Crc32(bytes));
            continue;
        }
        const std::optional<ZipContent> part = ZipEntries::Read(root.filePath(path));
        for (const auto& [name, bytes] : part.value_or(ZipContent{}))
            lines << PackedLine(path, name, bytes.size(), Crc32(bytes));
    }
    return Lines(lines);
}

std::string DescribeManifest(const QJsonObject& manifest) {
    QStringList lines;
    for (const QJsonValue& file : manifest.value(u"files").toArray()) {
        const QJsonObject f = file.toObject();
        // CRCs are cast to quint32 so they format the same way as those computed from the model.
        lines << FileLine(f.value(u"path").toString(), f.value(u"size").toInteger(),
                          quint32(f.value(u"crc").toInteger()));
    }
    for (const QJsonValue& packed : manifest.value(u"packed").toArray()) {
        const QJsonObject p = packed.toObject();
        lines << PackedLine(p.value(u"part").toString(), p.value(u"name").toString(),
                            p.value(u"size").toInteger(), quint32(p.value(u"crc").toInteger()));
    }
    return Lines(lines);
}

class InstallReplayTest : public testing::TestWithParam<ReplayCase> {};

TEST_P(InstallReplayTest, ApplyingEveryVersionGivesTheExpectedGame) {
    const QString newest = QString::fromLatin1(GetParam().newest);
    const SampleGameFolder sample(
        newest.isEmpty() ? QStringList() : QStringList{QStringLiteral("--newest"), newest});
    ASSERT_TRUE(sample.Generated()) << sample.Errors().toStdString();

    lists::VersionMap versions, starts;
    ASSERT_EQ(lists::ReadVersionList(sample.Path(QStringLiteral("version/versionlist.xml")),
                                     versions, starts)
                  .toStdString(),
              "");
    ASSERT_EQ(starts.size(), 1u);
    const std::vector<Step> steps = FullInstallation(versions, starts);
    if (!newest.isEmpty()) {
        EXPECT_EQ(lists::VersionText(steps.back().version), newest);
    }

    InstalledGame game;
    InstallReplay replay(game);
    // Steps must run in ascending order, since each one changes the state the next one patches.
    for (const Step& step : steps) {
        SCOPED_TRACE(lists::VersionText(step.version).toStdString());
        std::vector<ZipContent> archives;
        for (const QString& name : step.entry.names) {
            std::optional<ZipContent> archive =
                ZipEntries::Read(sample.Path(QStringLiteral("version/") + name));
            ASSERT_TRUE(archive.has_value());
            archives.push_back(std::move(*archive));
        }
        ASSERT_EQ(replay.Apply(archives, step.entry.full).toStdString(), "");
        // The patcher takes the installed version from the client when no
        // checkpoint exists, so each step leaves a client of its own version.
        EXPECT_EQ(ClientVersion(game), std::optional<quint64>(step.version));
    }

    // The lookup ignores case on the whole path, so "bin32/Tavro2Main.exe" matches a file stored
    // as "Bin32/tavro2main.exe".
    for (const char* name : kClientFolderFiles) {
        const QString path = QStringLiteral("bin32/") + QLatin1StringView(name);
        EXPECT_TRUE(std::any_of(game.files.begin(), game.files.end(), [&](const auto& file) {
            return file.first.compare(path, Qt::CaseInsensitive) == 0;
        })) << name;
    }

    // The expected folder holds exactly the replayed game, byte for byte.
    QStringList partPaths;
    for (const auto& [pakName, pak] : game.paks)
        for (const auto& [number, part] : pak)
            partPaths << InstalledGame::PartPath(pakName, number);
    // The line comparison catches extra or missing files and differing sizes or CRCs. The byte and
    // entry comparisons below then confirm the contents exactly.
    EXPECT_EQ(DescribeFolder(sample, partPaths), Describe(game));
    for (const auto& [path, bytes] : game.files)
        EXPECT_TRUE(sample.Bytes(QStringLiteral("expected/") + path) == bytes)
            << path.toStdString();
    for (const auto& [pakName, pak] : game.paks) {
        for (const auto& [number, part] : pak) {
            const QString path = InstalledGame::PartPath(pakName, number);
            const std::optional<ZipContent> expected =
                ZipEntries::Read(sample.Path(QStringLiteral("expected/") + path));
            // Parts are compared as name-to-bytes maps, so zip metadata such as timestamps or
            // entry order does not affect the result.
            EXPECT_TRUE(expected == part) << path.toStdString();
        }
    }

    const QJsonObject manifest =
        QJsonDocument::fromJson(sample.Bytes(QStringLiteral("expected/manifest.json"))).object();
    // The manifest's version must be the last applied step, which is the --newest version when one
    // was given.
    EXPECT_EQ(manifest.value(u"version").toString(), lists::VersionText(steps.back().version));
    EXPECT_EQ(DescribeManifest(manifest), Describe(game));
}

// The labels become test names through the lambda below, so they may hold only letters, digits and
// underscores.
const ReplayCase kReplayCases[] = {
    {"every_version", ""},
    {"up_to_a_middle_version", "1.0.0.2"},
};

INSTANTIATE_TEST_SUITE_P(Sample, InstallReplayTest, testing::ValuesIn(kReplayCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
