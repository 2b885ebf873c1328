// The operator's settings file "setting.ini", group "torrent".
#include "transfer/TorrentSettingsFile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <ostream>

// Readable failure messages for key lists.
void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

// Turns a name into its table entry and marks the test failed for an unknown name, so a typo in a
// case is reported by name.
const TorrentSettingKey& Key(const char* name) {
    const TorrentSettingKey* key = FindTorrentSettingKey(name);
    EXPECT_NE(key, nullptr) << name;
    return *key;
}

// The keys this libtorrent no longer has, in file order.
const QStringList kGoneKeys = {"max_queued_disk_bytes_low_watermark",
                               "free_torrent_hashes",
                               "explicit_read_cache",
                               "explicit_cache_interval",
                               "optimize_hashing_for_speed",
                               "allow_reordered_disk_operations",
                               "drop_skipped_requests",
                               "utp_dynamic_sock_buf",
                               "read_job_every"};

// m_file is a counter that gives each file path its own number; NewFile moves to the next path
// without writing anything, which gives a case a path where no file exists.
class TorrentSettingsFileTest : public ::testing::Test {
protected:
    // Each file gets a name of its own: QSettings keeps files it has read
    // and may not notice a rewrite within the same instant.
    QString FilePath() const {
        // For example, after two WriteFile calls the path is "setting2.ini"; before any NewFile it
        // is "setting0.ini".
        return folder.filePath(QStringLiteral("setting%1.ini").arg(m_file));
    }
    void NewFile() { ++m_file; }

    void WriteFile(const QByteArray& text) {
        NewFile();
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Every key the two settings disagree on.
    static QStringList Differences(const TorrentSettings& a, const TorrentSettings& b) {
        // Goes through the key table in order, so the names come out in table order; an empty list
        // means the two settings agree on every key.
        QStringList keys;
        for (const TorrentSettingKey& key : TorrentSettingKeys()) {
            if (a.Value(key) != b.Value(key))
                keys << QString::fromLatin1(key.name);
        }
        return keys;
    }

    QTemporaryDir folder;

private:
    int m_file = 0;
};

// 100 + 53 + 4 = 157 keys in all, the total that the save test counts against.
TEST_F(TorrentSettingsFileTest, KeyTableHoldsTheKeysWithTheirTypes) {
    int ints = 0, bools = 0, floats = 0;
    for (const TorrentSettingKey& key : TorrentSettingKeys()) {
        ints += key.type == TorrentSettingType::Int;
        bools += key.type == TorrentSettingType::Bool;
        floats += key.type == TorrentSettingType::Float;
    }
    EXPECT_EQ(ints, 100);
    EXPECT_EQ(bools, 53);
    EXPECT_EQ(floats, 4);
    EXPECT_STREQ(TorrentSettingKeys().front().name, "tracker_completion_timeout");
    EXPECT_STREQ(TorrentSettingKeys().back().name, "ban_web_seeds");
}

// Starts from BatchPreset, sets every key away from its value, saves, then loads the file into
// plain default settings and expects every key to match.
TEST_F(TorrentSettingsFileTest, EverySavedKeyLoadsBackAndGoneKeysAreLeftOut) {
    // Every setting away from its default, half the bools true.
    TorrentSettings saved = TorrentSettings::BatchPreset();
    int n = 0;
    for (const TorrentSettingKey& key : TorrentSettingKeys()) {
        ++n;
        switch (key.type) {
        case TorrentSettingType::Int:
            // n is the key's position in the table, so each int is distinct, for example 100001
            // for the first key.
            saved.SetValue(key, 100000 + n);
            break;
        case TorrentSettingType::Bool:
            // Hash checks stay on: a file may not turn them off (below).
            if (std::strcmp(key.name, "disable_hash_checks") != 0)
                saved.SetValue(key, !saved.Value(key).toBool());
            break;
        case TorrentSettingType::Float:
            // A float key at position 10 would get 2.5.
            saved.SetValue(key, 0.25f * static_cast<float>(n));
            break;
        }
    }
    const TorrentSettingsFileReport save = SaveTorrentSettings(saved, FilePath());
    EXPECT_TRUE(save.problem.isEmpty()) << save.problem.toStdString();
    // The nine keys are reported in table order and are not written.
    EXPECT_EQ(save.skippedKeys, kGoneKeys);

    QSettings file(FilePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("torrent"));
    // 157 table keys minus the 9 keys left out leave 148 entries in the group.
    EXPECT_EQ(file.childKeys().size(), 157 - kGoneKeys.size());
    for (const QString& gone : kGoneKeys)
        EXPECT_FALSE(file.contains(gone)) << gone.toStdString();

    TorrentSettings loaded;
    const TorrentSettingsFileReport load = LoadTorrentSettings(loaded, FilePath());
    EXPECT_TRUE(load.problem.isEmpty());
    EXPECT_TRUE(load.skippedKeys.isEmpty());
    EXPECT_EQ(Differences(saved, loaded), QStringList());
}

TEST_F(TorrentSettingsFileTest, AFileWithOneKeyChangesOnlyThatSetting) {
    // Starting from the preset, only download_rate_limit changes; keys the file does not name keep
    // the value they had before the load.
    WriteFile("[torrent]\ndownload_rate_limit=12345\n");
    const TorrentSettings preset = TorrentSettings::BatchPreset();
    TorrentSettings settings = preset;
    EXPECT_TRUE(LoadTorrentSettings(settings, FilePath()).skippedKeys.isEmpty());
    EXPECT_EQ(Differences(preset, settings), QStringList{"download_rate_limit"});
    EXPECT_EQ(settings.Value(Key("download_rate_limit")), QVariant(12345));
}

// A missing file, a file with another group and an empty group all leave the preset as it was and
// report no problem.
TEST_F(TorrentSettingsFileTest, NoFileOrNoGroupChangesNothing) {
    const struct {
        const char* what;
        const char* text; // null: no file
    } cases[] = {
        {"no file", nullptr},
        {"other group", "[other]\ndownload_rate_limit=5\n"},
        {"empty group", "[torrent]\n"},
    };
    for (const auto& c : cases) {
        // NewFile moves to a fresh path even in the "no file" case; WriteFile then moves once more
        // before it writes.
        NewFile();
        if (c.text)
            WriteFile(c.text);
        TorrentSettings settings = TorrentSettings::BatchPreset();
        const TorrentSettingsFileReport report = LoadTorrentSettings(settings, FilePath());
        EXPECT_TRUE(report.problem.isEmpty()) << c.what;
        EXPECT_EQ(Differences(TorrentSettings::BatchPreset(), settings), QStringList()) << c.what;
    }
}

// Text that is not a number reads as 0, as a failed QVariant conversion gives; bool keys accept
// true/false as well as 0/1.
TEST_F(TorrentSettingsFileTest, ValuesAreReadLikeQVariantConversions) {
    const struct {
        const char* line;
        const char* key;
        QVariant value;
    } cases[] = {
        {"connections_limit=77", "connections_limit", 77},
        {"connections_limit=many", "connections_limit", 0},
        {"lazy_bitfields=true", "lazy_bitfields", true},
        {"lazy_bitfields=false", "lazy_bitfields", false},
        {"lazy_bitfields=0", "lazy_bitfields", false},
        {"lazy_bitfields=1", "lazy_bitfields", true},
        // The ratios are whole percentages in libtorrent.
        {"share_ratio_limit=1.5", "share_ratio_limit", 1.5f},
        {"peer_turnover=0.04", "peer_turnover", 0.04f},
        {"seed_time_ratio_limit=x", "seed_time_ratio_limit", 0.0f},
    };
    for (const auto& c : cases) {
        WriteFile(QByteArray("[torrent]\n") + c.line + "\n");
        TorrentSettings settings = TorrentSettings::BatchPreset();
        LoadTorrentSettings(settings, FilePath());
        EXPECT_EQ(settings.Value(Key(c.key)), c.value) << c.line;
    }
}

// Ratios are kept as int percentages, so value × 100 must fit in an int: 21474836 gives
// 2147483600, which fits, while 30000000 would give 3,000,000,000, which does not fit, so it reads
// as 0. NaN, infinities and 1e39 (beyond float range) also read as 0.
TEST_F(TorrentSettingsFileTest, RatiosWithoutAnIntPercentageReadAsZero) {
    const struct {
        const char* value;
        float read;
    } cases[] = {
        {"1e30", 0.0f},
        {"-1e30", 0.0f},
        {"nan", 0.0f},
        {"inf", 0.0f},
        {"-inf", 0.0f},
        {"1e39", 0.0f},
        {"30000000", 0.0f},
        {"21474836", 21474836.0f},
        {"-21474836", -21474836.0f},
    };
    for (const auto& c : cases) {
        for (const char* key : {"share_ratio_limit", "seed_time_ratio_limit", "peer_turnover",
                                "peer_turnover_cutoff"}) {
            WriteFile(QByteArray("[torrent]\n") + key + "=" + c.value + "\n");
            TorrentSettings settings = TorrentSettings::BatchPreset();
            LoadTorrentSettings(settings, FilePath());
            EXPECT_EQ(settings.Value(Key(key)), QVariant(c.read)) << key << "=" << c.value;
        }
    }
    // The conversion itself, for values a file cannot spell.
    EXPECT_EQ(RatioPercent(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(RatioPercent(std::numeric_limits<float>::max()), 0);
    EXPECT_EQ(RatioPercent(std::numeric_limits<float>::lowest()), 0);
    EXPECT_EQ(RatioPercent(-21474836.0f), -2147483600);
    EXPECT_EQ(RatioPercent(1.5f), 150);
}

// lazy_bitfields, cache_size and half_open_limit are reported in table order rather than file
// order; read_job_every is a key that is left out, so it is reported as skipped and not as a key
// without effect.
TEST_F(TorrentSettingsFileTest, KeysWithoutEffectAreReportedWhenLoaded) {
    WriteFile("[torrent]\ncache_size=5\nconnections_limit=9\nlazy_bitfields=true\n"
              "read_job_every=3\nhalf_open_limit=4\n");
    TorrentSettings settings = TorrentSettings::BatchPreset();
    const TorrentSettingsFileReport report = LoadTorrentSettings(settings, FilePath());
    EXPECT_EQ(report.keysWithoutEffect,
              QStringList({"lazy_bitfields", "cache_size", "half_open_limit"}));
    EXPECT_EQ(report.skippedKeys, QStringList({"read_job_every"}));
    EXPECT_EQ(settings.Value(Key("cache_size")), QVariant(5)); // kept for a later save

    int withoutEffect = 0;
    for (const TorrentSettingKey& key : TorrentSettingKeys())
        withoutEffect += key.hasEffect ? 0 : 1;
    // 33 of the 157 keys have no effect.
    EXPECT_EQ(withoutEffect, 33);
    EXPECT_FALSE(Key("use_read_cache").hasEffect);
    // Only libtorrent's own disk back ends read these.
    EXPECT_FALSE(Key("disk_io_write_mode").hasEffect);
    EXPECT_FALSE(Key("disk_io_read_mode").hasEffect);
    // Ours reads these.
    EXPECT_TRUE(Key("max_queued_disk_bytes").hasEffect);
    EXPECT_TRUE(Key("file_pool_size").hasEffect);
    EXPECT_TRUE(Key("no_atime_storage").hasEffect);
    EXPECT_TRUE(Key("connections_limit").hasEffect);
}

// The defaults are libtorrent's percentages divided by 100: 200 → 2.0, 700 → 7.0, 4 → 0.04, 90 →
// 0.9.
TEST_F(TorrentSettingsFileTest, RatiosAreWrittenAsLibtorrentsPercentagesOverAHundred) {
    // libtorrent's defaults: 200 %, 700 %, 4 %, 90 %.
    const TorrentSettings defaults;
    EXPECT_EQ(defaults.Value(Key("share_ratio_limit")), QVariant(2.0f));
    EXPECT_EQ(defaults.Value(Key("seed_time_ratio_limit")), QVariant(7.0f));
    EXPECT_EQ(defaults.Value(Key("peer_turnover")), QVariant(0.04f));
    EXPECT_EQ(defaults.Value(Key("peer_turnover_cutoff")), QVariant(0.9f));
}

// disable_hash_checks=true is dropped and reported as skipped, while =false is accepted without a
// report; skipped keys are listed in table order, so read_job_every, though first in the file,
// comes last. Other keys in the file still load.
TEST_F(TorrentSettingsFileTest, LoadingLeavesOutGoneKeysAndNeverTurnsOffHashChecks) {
    const struct {
        const char* text;
        QStringList skipped;
        bool hashChecksOff;
    } cases[] = {
        {"disable_hash_checks=true\nconnections_limit=9\n", {"disable_hash_checks"}, false},
        {"disable_hash_checks=false\nconnections_limit=9\n", {}, false},
        {"read_job_every=5\nfree_torrent_hashes=true\nconnections_limit=9\n",
         {"free_torrent_hashes", "read_job_every"},
         false},
    };
    for (const auto& c : cases) {
        WriteFile(QByteArray("[torrent]\n") + c.text);
        TorrentSettings settings = TorrentSettings::BatchPreset();
        const TorrentSettingsFileReport report = LoadTorrentSettings(settings, FilePath());
        EXPECT_EQ(report.skippedKeys, c.skipped) << c.text;
        EXPECT_EQ(settings.Value(Key("disable_hash_checks")), QVariant(c.hashChecksOff)) << c.text;
        EXPECT_EQ(settings.Value(Key("connections_limit")), QVariant(9)) << c.text;
    }
}

// With a directory at the file's path the save cannot succeed, and the problem text must name that
// path.
TEST_F(TorrentSettingsFileTest, AFileThatCannotBeWrittenIsReported) {
    // A folder where the file should go.
    ASSERT_TRUE(QDir().mkdir(FilePath()));
    const TorrentSettingsFileReport report =
        SaveTorrentSettings(TorrentSettings::BatchPreset(), FilePath());
    EXPECT_TRUE(report.problem.contains(FilePath())) << report.problem.toStdString();
}

} // namespace
