/*
 * Tests the settings store: how its flag rule treats stored INI text and in-memory value types, a
 * write, sync and remove round trip across separate instances, and that sync reports a file it
 * cannot write. For the whole suite the fixture points XDG_CONFIG_HOME at one temporary folder,
 * and before each test it deletes the vendor folder. Each fixture test therefore sees only what it
 * wrote through WriteIni or the store. ReadIni lets tests check the raw file text, not just what
 * the store reads back.
 */
#include "platform/Registry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using platform::Registry;
using platform::RegistryFlagIsSet;

namespace {

// QSettings finds the user's config folder once per process, so the whole
// suite shares one redirected folder and each test starts from an empty key.
class RegistryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        configHome_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", configHome_->path().toLocal8Bit());
    }
    static void TearDownTestSuite() { configHome_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(configHome_->isValid());
        // Both removals are needed. The last test leaves a plain file at the vendor folder's path,
        // and removeRecursively does not delete a file.
        QDir(vendorFolder()).removeRecursively();
        QFile::remove(vendorFolder());
    }

    static QString vendorFolder() { return configHome_->filePath("Morvale"); }
    static QString iniPath() { return vendorFolder() + "/TAVRO2.ini"; }

    // An ASSERT inside this void helper ends only the helper; the calling test carries on.
    static void WriteIni(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(vendorFolder()));
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // A missing or unreadable file gives an empty array, so the later contains() checks fail
    // instead of reading garbage.
    static QByteArray ReadIni() {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static std::unique_ptr<QTemporaryDir> configHome_;
};

std::unique_ptr<QTemporaryDir> RegistryTest::configHome_;

TEST_F(RegistryTest, FlagRuleOnStoredText) {
    struct Case {
        const char* stored; // right-hand side of the INI line
        bool set;
    };
    // The table pins the rule down. Empty text, "0", and "false" in any letter case (also when
    // quoted) are unset, and so is "@Invalid()". Everything else is set, including "no", "00",
    // "0.0", padded or comma-separated text, and "@ByteArray(1)".
    const Case cases[] = {
        {"", false},
        {"0", false},
        {"false", false},
        {"FALSE", false},
        {"fAlSe", false},
        {"\"false\"", false},
        {"1", true},
        {"2", true},
        {"-1", true},
        {"4294967296", true},
        {"true", true},
        {"yes", true},
        {"no", true},
        {"00", true},
        {"0.0", true},
        {"\" 0\"", true},
        {"\"false \"", true},
        {"a, b", true},
        {"\"0, 0\"", true},
        {"@Invalid()", false},
        {"@ByteArray(0)", false},
        {"@ByteArray(1)", true},
    };
    // Case i becomes the line "case<i>=<stored>" under [General]; for example, cases[5] is written
    // as case5="false".
    QByteArray ini = "[General]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        ini += "case" + QByteArray::number(qulonglong(i)) + "=" + cases[i].stored + "\n";
    WriteIni(ini);

    // Built after WriteIni, so it reads the text from disk rather than from values set in memory.
    const Registry registry;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(registry.flag("case" + QString::number(i)), cases[i].set)
            << "stored text: " << cases[i].stored;
    // counting_firstrun is never written in this test, so this checks a missing key.
    EXPECT_FALSE(registry.flag("counting_firstrun")) << "a missing value is not set";
}

// Calls RegistryFlagIsSet directly, so no file or fixture is needed. Numbers count as set when
// nonzero, text and bytes follow the text rule, a one-element list follows its element, a
// two-element list is set, and a date is not.
TEST(RegistryFlag, RuleOnValueTypes) {
    struct Case {
        const char* what;
        QVariant value;
        bool set;
    };
    const Case cases[] = {
        {"nothing", QVariant(), false},
        {"bool false", QVariant(false), false},
        {"bool true", QVariant(true), true},
        {"int 0", QVariant(0), false},
        {"int -3", QVariant(-3), true},
        {"long long 2^40", QVariant(qlonglong(1) << 40), true},
        {"unsigned max", QVariant(std::numeric_limits<qulonglong>::max()), true},
        {"double 0", QVariant(0.0), false},
        {"double 0.25", QVariant(0.25), true},
        {"text empty", QVariant(QString()), false},
        {"text False", QVariant(QString("False")), false},
        {"text 1", QVariant(QString("1")), true},
        {"bytes 0", QVariant(QByteArray("0")), false},
        {"bytes on", QVariant(QByteArray("on")), true},
        {"list of one 0", QVariant(QStringList{"0"}), false},
        {"list of two", QVariant(QStringList{"0", "0"}), true},
        {"date", QVariant(QDate(2024, 1, 1)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryFlagIsSet(c.value), c.set) << c.what;
}

TEST_F(RegistryTest, WriteSyncRemoveRoundTrip) {
    // A non-ASCII path with a space checks that the value survives being written to the INI file
    // and read back.
    const QString installPath = QString::fromUtf8("/home/player/게임 폴더/TAVRO2");
    {
        // Scoped, so this instance is gone before the raw file is read and before a second
        // instance loads it.
        Registry registry;
        EXPECT_EQ(registry.fileName(), iniPath());
        registry.setValue("KorInstallPath", installPath);
        registry.setValue("RunCount", 3);
        registry.setValue("counting_firstrun", 1);
        // A failed sync stops the test here, so the raw-text checks below never run against a file
        // that was not written.
        ASSERT_TRUE(registry.sync());
    }
    const QByteArray written = ReadIni();
    EXPECT_TRUE(written.contains("RunCount=3")) << written.constData();
    EXPECT_TRUE(written.contains("counting_firstrun=1")) << written.constData();

    {
        Registry registry;
        EXPECT_EQ(registry.value("KorInstallPath").toString(), installPath);
        EXPECT_EQ(registry.value("RunCount").toInt(), 3);
        EXPECT_TRUE(registry.flag("counting_firstrun"));
        // Removing the key and syncing must delete its line from the file, not only the value held
        // in memory.
        registry.remove("counting_firstrun");
        ASSERT_TRUE(registry.sync());
    }
    EXPECT_FALSE(ReadIni().contains("counting_firstrun"));
    // A fresh instance shows the removal survived the reload while the other key remained.
    const Registry registry;
    EXPECT_FALSE(registry.value("counting_firstrun").isValid());
    EXPECT_FALSE(registry.flag("counting_firstrun"));
    EXPECT_EQ(registry.value("KorInstallPath").toString(), installPath);
}

TEST_F(RegistryTest, SyncReportsAFileThatCannotBeWritten) {
    // A plain file where the vendor folder belongs: even root cannot write.
    QFile blocker(vendorFolder());
    // Opening a missing path for writing creates an empty file, which then sits where the store
    // must create its folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Registry registry;
    registry.setValue("KorInstallPath", "/games/tavro2");
    // sync must report the failure with false rather than appear to succeed.
    EXPECT_FALSE(registry.sync());
}

} // namespace
