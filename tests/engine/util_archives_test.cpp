// Weeding out archive parts: only a part that was read and is no archive is
// deleted, and only while the engine is bound.
#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"
#include "tests/pakmodule/ZipReference.h"
#include "worker/ArchiveFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace ziptest;

// Each test gets its own temporary folder, removed with the fixture, so the part files of one test
// never meet another's.
class FilterParts : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString Path(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
};

// Six parts are set up: three readable zips, an empty file, a text file and a zip that is held
// open; only the empty and text parts should disappear.
TEST_F(FilterParts, DeletesOnlyPartsThatAreNoArchives) {
    WritePythonZip(Path("Data.pak"), {{"a.txt", "a"}});
    WritePythonZip(Path("Data__1.pak"), {{"b.txt", "b"}});
    ASSERT_TRUE(WriteFile(Path("Data__2.pak"), {}));
    ASSERT_TRUE(WriteFile(Path("Data__3.pak"), "not a zip at all"));
    WritePythonZip(Path("Data__4.pak"), {{"c.txt", "c"}});
    WritePythonZip(Path("Data__5.pak"), {{"d.txt", "d"}});

    // Binding the module comes first, because the filter deletes nothing while unbound, as the
    // last test checks.
    engine::EngineBinding binding(PAK_MODULE_FOLDER);
    ASSERT_TRUE(binding.InitCrySystem());
    // Data__5 is busy (another updater holds it): it cannot be read just now.
    IArchive* busy = engine::OpenArchive(Path("Data__5.pak"), false, false);
    ASSERT_NE(busy, nullptr);

    // FindFiles starts from Data.pak and gathers its numbered parts; the filter returns the parts
    // it kept, in order.
    const QList<QFileInfo> kept =
        util::FilterOpenableArchives(util::FindFiles(QFileInfo(Path("Data.pak"))));
    QStringList names;
    for (const QFileInfo& file : kept)
        names << file.fileName();
    // Data__5 is missing from the list although it stays on disk, since it could not be read while
    // held.
    EXPECT_EQ(names, QStringList({"Data.pak", "Data__1.pak", "Data__4.pak"}));
    EXPECT_FALSE(QFileInfo::exists(Path("Data__2.pak")));
    EXPECT_FALSE(QFileInfo::exists(Path("Data__3.pak")));
    EXPECT_TRUE(QFileInfo::exists(Path("Data__5.pak")));
    EXPECT_TRUE(engine::CloseArchive(busy));
    // Once released, the busy part still holds its member, so the filter left its bytes alone.
    ExpectPythonReads(Path("Data__5.pak"), {{"d.txt", "d"}});
    ExpectPythonReads(Path("Data.pak"), {{"a.txt", "a"}}); // opened and closed unchanged
}

// With no Data.pak, the filter creates it as an archive with no members, so the list holds two
// parts.
TEST_F(FilterParts, AMissingPartZeroBecomesAnEmptyArchive) {
    WritePythonZip(Path("Data__1.pak"), {{"b.txt", "b"}});
    engine::EngineBinding binding(PAK_MODULE_FOLDER);
    ASSERT_TRUE(binding.InitCrySystem());
    const QList<QFileInfo> kept =
        util::FilterOpenableArchives(util::FindFiles(QFileInfo(Path("Data.pak"))));
    EXPECT_EQ(kept.size(), 2);
    ExpectPythonReads(Path("Data.pak"), {});
}

// No InitCrySystem here: the list comes back empty and even the empty part and the text part
// survive.
TEST_F(FilterParts, NothingIsDeletedWhileUnbound) {
    ASSERT_TRUE(WriteFile(Path("Data.pak"), {}));
    ASSERT_TRUE(WriteFile(Path("Data__1.pak"), "not a zip"));
    EXPECT_TRUE(
        util::FilterOpenableArchives(util::FindFiles(QFileInfo(Path("Data.pak")))).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Path("Data.pak")));
    EXPECT_TRUE(QFileInfo::exists(Path("Data__1.pak")));
}

} // namespace
