// A pak is shared as a file opened for writing without write sharing is: while
// an update holds it, a second update and a mount are refused with an error,
// and while it is mounted no update can begin. The
// first update then ends as if it had been alone, and the pak reads whole.
#include "tests/pakmodule/PakFolderTest.h"
#include "tests/pakmodule/ZipReference.h"

#include "pakmodule/IArchive.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

using namespace ziptest;

enum class Second { Writer, Reader };

struct SharingCase {
    const char* name;
    // The pak has space left by an earlier update, which the first update
    // fills: its directory on disk stays readable while the update runs.
    bool reusesSpace;
    Second second;
};

void PrintTo(const SharingCase& c, std::ostream* out) {
    *out << c.name;
}

class PakSharing : public PakFolderTest, public testing::WithParamInterface<SharingCase> {
protected:
    void SetUp() override {
        PakFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        content_ = {
            {"data/keep.bin", RandomBytes(300000, 1)},
            {"data/change.bin", RandomBytes(200000, 2)},
            {"levels/town.lvl", TextBytes(60000, 3)},
        };
        std::vector<Member> members;
        for (const auto& [name, data] : content_)
            members.push_back({name, data, true});
        WritePythonZip(Path("game/base.pak"), members);
    }

    IArchive* Open(ArchiveOpenError* error = nullptr) {
        return pak_->OpenArchive(Local("game/base.pak").c_str(),
                                 kArchiveRelativePaths | kArchiveCreate, error);
    }
    ArchiveResult Put(IArchive* archive, const std::string& name, const QByteArray& data) {
        content_[name] = data;
        return archive->UpdateFile(Local("game/" + QString::fromStdString(name)).c_str(),
                                   data.constData(), static_cast<std::uint64_t>(data.size()),
                                   kArchiveMethodStore, 0);
    }
    bool Mount() { return pak_->MountPak(Local("game/base.pak").c_str(), kPakMountFlags, 0); }
    bool Unmount() { return pak_->UnmountPak(Local("game/base.pak").c_str(), kPakMountFlags); }

    // Every packed file, read through a fresh mount, is what the updates left.
    void ExpectWhole() {
        ASSERT_TRUE(Mount());
        for (const auto& [name, data] : content_) {
            const std::string path = Local("game/" + QString::fromStdString(name));
            const PakFileHandle file = pak_->OpenFile(path.c_str(), "rb", 0);
            ASSERT_NE(file, 0u) << name;
            QByteArray read(static_cast<qsizetype>(pak_->FileSize(file)), '\0');
            EXPECT_EQ(pak_->ReadFile(read.data(), 1, static_cast<std::size_t>(read.size()), file),
                      static_cast<std::size_t>(read.size()))
                << name;
            pak_->CloseFile(file);
            EXPECT_EQ(Sha256(read), Sha256(data)) << name;
        }
        EXPECT_TRUE(Unmount());
        ExpectPythonReads(Path("game/base.pak"), content_);
    }

    std::map<std::string, QByteArray> content_;
};

TEST_P(PakSharing, SecondOpenDuringAnUpdateIsRefusedAndThePakStaysWhole) {
    const SharingCase& c = GetParam();
    if (c.reusesSpace) {
        IArchive* earlier = Open();
        ASSERT_NE(earlier, nullptr);
        ASSERT_EQ(Put(earlier, "data/change.bin", RandomBytes(210000, 4)), ArchiveResult::Ok);
        ASSERT_EQ(earlier->Release(1), ArchiveResult::Ok);
    }

    IArchive* first = Open();
    ASSERT_NE(first, nullptr);
    // Small enough for the space the earlier update left, else written over
    // the directory on disk.
    ASSERT_EQ(Put(first, "data/change.bin", RandomBytes(150000, 5)), ArchiveResult::Ok);
    ASSERT_EQ(Put(first, "data/added.bin", RandomBytes(40000, 6)), ArchiveResult::Ok);

    if (c.second == Second::Writer) {
        ArchiveOpenError error = ArchiveOpenError::None;
        IArchive* second = Open(&error);
        EXPECT_EQ(second, nullptr) << "two updates of one pak at once";
        EXPECT_EQ(error, ArchiveOpenError::Unreadable);
        if (second != nullptr)
            second->Release(1);
    } else {
        EXPECT_FALSE(Mount()) << "a pak under update was mounted as it stood";
        Unmount();
    }

    ASSERT_EQ(first->Release(1), ArchiveResult::Ok);
    ExpectWhole();
    // Once the update is over, the pak is free again.
    IArchive* after = Open();
    EXPECT_NE(after, nullptr);
    if (after != nullptr) {
        EXPECT_EQ(after->Release(1), ArchiveResult::Ok);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PakSharing,
    testing::Values(SharingCase{"WriterOverTheDirectory", false, Second::Writer},
                    SharingCase{"WriterIntoReusedSpace", true, Second::Writer},
                    SharingCase{"ReaderOverTheDirectory", false, Second::Reader},
                    SharingCase{"ReaderIntoReusedSpace", true, Second::Reader}),
    [](const testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

// A mounted pak is being read: no update begins until it is unmounted.
TEST_F(PakSharing, MountedPakRefusesAnUpdateUntilUnmounted) {
    ASSERT_TRUE(Mount());
    ArchiveOpenError error = ArchiveOpenError::None;
    IArchive* refused = Open(&error);
    EXPECT_EQ(refused, nullptr) << "a mounted pak was opened for changes";
    EXPECT_EQ(error, ArchiveOpenError::Unreadable);
    if (refused != nullptr)
        refused->Release(1);
    ASSERT_TRUE(Unmount());

    IArchive* archive = Open();
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(Put(archive, "data/added.bin", RandomBytes(5000, 7)), ArchiveResult::Ok);
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    ExpectWhole();
}

} // namespace
