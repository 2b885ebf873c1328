// The comparison of an install folder with the expected game: which files of
// the game folder count as split parts of a pak.
#include "tests/e2e/SampleGame.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <vector>

namespace {

struct Zip {
    QString path;
    std::map<QString, QString> entries; // packed name -> text
};

// Writes the zip files with Python's zipfile, all in one run.
void MakeZips(const std::vector<Zip>& zips) {
    QStringList arguments{"-c", "import os, sys, zipfile\n"
                                "args = sys.argv[1:]\n"
                                "while args:\n"
                                "    path, count, args = args[0], int(args[1]), args[2:]\n"
                                "    os.makedirs(os.path.dirname(path), exist_ok=True)\n"
                                "    with zipfile.ZipFile(path, 'w') as z:\n"
                                "        for i in range(count):\n"
                                "            z.writestr(args[2 * i], args[2 * i + 1])\n"
                                "    args = args[2 * count:]\n"};
    for (const Zip& zip : zips) {
        arguments << zip.path << QString::number(zip.entries.size());
        for (const auto& [name, text] : zip.entries)
            arguments << name << text;
    }
    const e2e::ProcessResult made = e2e::Run("python3", arguments);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
}

void WritePlain(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class CompareInstallTest : public ::testing::Test {
protected:
    QString Expected(const QString& relative) const {
        return folder.filePath("expected/" + relative);
    }
    QString Install(const QString& relative) const {
        return folder.filePath("install/" + relative);
    }

    e2e::ProcessResult Compare() const {
        return e2e::Run("python3",
                        {COMPARE_SCRIPT, folder.filePath("expected"), folder.filePath("install")});
    }

    QTemporaryDir folder;
};

TEST_F(CompareInstallTest, OnlyPartNumbersThePatcherReadsJoinAPak) {
    struct Case {
        const char* suffix; // after the pak's stem
        bool part;
    };
    const Case cases[] = {
        {"__1.pak", true},
        {"__65535.pak", true},
        {"__65536.pak", false},
        {"__4294967295.pak", false},
        {"__18446744073709551617.pak", false},
        {"__01.pak", false},
        {"__0.pak", false},
        {"__old.pak", false},
        {"__.pak", false},
    };
    // Each case has a pak of its own. The expected pak holds both files; the
    // install folder holds the second one in the file beside the pak, which
    // completes the pak only when it is a part.
    std::vector<Zip> zips;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString stem = QStringLiteral("game/p%1").arg(i);
        zips.push_back({Expected(stem + ".pak"), {{"a.txt", "first"}, {"b.txt", "second"}}});
        zips.push_back({Install(stem + ".pak"), {{"a.txt", "first"}}});
        zips.push_back({Install(stem + cases[i].suffix), {{"b.txt", "second"}}});
    }
    MakeZips(zips);

    const e2e::ProcessResult compared = Compare();
    QStringList expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (!cases[i].part)
            expected << QStringLiteral("game/p%1.pak: missing packed file b.txt").arg(i);
    EXPECT_EQ(compared.exitCode, expected.isEmpty() ? 0 : 1);
    EXPECT_EQ(compared.output.trimmed().toStdString(), expected.join('\n').toStdString());
}

// As for the patcher, a part belongs to the pak of exactly its stem: only the
// suffix is read in any case, and paks whose names differ in case only are
// two paks.
TEST_F(CompareInstallTest, APartJoinsThePakOfItsStemInTheSameCase) {
    MakeZips({
        {Expected("game/base.pak"), {{"a.txt", "first"}, {"b.txt", "second"}}},
        {Install("game/base.pak"), {{"a.txt", "first"}}},
        {Install("game/Base__1.pak"), {{"b.txt", "second"}}},
        {Expected("game/data.pak"), {{"a.txt", "first"}, {"b.txt", "second"}}},
        {Install("game/data.pak"), {{"a.txt", "first"}}},
        {Install("game/data__1.PAK"), {{"b.txt", "second"}}},
        {Expected("game/Skin.pak"), {{"a.txt", "first"}}},
        {Expected("game/skin.pak"), {{"a.txt", "first"}}},
        {Install("game/Skin.pak"), {{"a.txt", "first"}}},
        {Install("game/skin.pak"), {{"a.txt", "first"}}},
    });

    const e2e::ProcessResult compared = Compare();
    EXPECT_EQ(compared.exitCode, 1);
    EXPECT_EQ(compared.output.trimmed().toStdString(),
              "extra pak: game/Base.pak\ngame/base.pak: missing packed file b.txt");
}

TEST_F(CompareInstallTest, AFileNamedBeyondTheLastPartNumberIsComparedAsAPlainFile) {
    const QString name = QStringLiteral("game/base__4294967295.pak");
    MakeZips({{Expected("game/base.pak"), {{"a.txt", "first"}}},
              {Install("game/base.pak"), {{"a.txt", "first"}}}});
    WritePlain(Expected(name), "not an archive");
    WritePlain(Install(name), "not an archive");

    e2e::ProcessResult compared = Compare();
    EXPECT_EQ(compared.exitCode, 0) << compared.output.toStdString();

    WritePlain(Install(name), "other bytes");
    compared = Compare();
    EXPECT_EQ(compared.exitCode, 1);
    EXPECT_EQ(compared.output.trimmed().toStdString(), ("differs: " + name).toStdString());

    ASSERT_TRUE(QFile::remove(Install(name)));
    compared = Compare();
    EXPECT_EQ(compared.exitCode, 1);
    EXPECT_EQ(compared.output.trimmed().toStdString(), ("missing: " + name).toStdString());
}

} // namespace
