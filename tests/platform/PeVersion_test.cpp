/*
 * Tests ReadFileVersion on images from PeImageBuilder. Good PE32 and PE32+ images must give their
 * file version, while images with no version resource, cut short, or with one field overwritten
 * must give no value. A last test overwrites each byte and only needs the read to end. Every case
 * goes through Read, which writes the bytes to program.exe in a temporary folder and reads that
 * path back, so each call replaces the previous file.
 */
#include "platform/FileVersion.h"

#include "ByteWriter.h"
#include "PeImageBuilder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using platform::FileVersion;
using platform::ReadFileVersion;

namespace {

class PeVersionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    std::optional<FileVersion> Read(const std::vector<unsigned char>& bytes,
                                    size_t size = SIZE_MAX) {
        const QString path = folder_.filePath("program.exe");
        // EXPECT, not ASSERT, because gtest's ASSERT_* works only in functions returning void; a
        // failed write is reported and the read still runs.
        EXPECT_TRUE(WriteFile(path, bytes, size));
        return ReadFileVersion(path);
    }

    QTemporaryDir folder_;
};

TEST_F(PeVersionTest, ReadsTheFileVersionOfGoodImages) {
    struct Case {
        const char* what;
        bool wide;
        bool otherResources;
        std::array<std::uint16_t, 4> version;
    };
    const Case cases[] = {
        {"PE32", false, false, {1, 2, 3, 4}},
        {"PE32+", true, false, {1, 0, 0, 84}},
        {"beside other resources", false, true, {2, 0, 1, 7}},
        {"all bits set", true, true, {65535, 65535, 65535, 65535}},
        {"top bits of each half", false, false, {0x8001, 0x80FF, 0x8000, 0xFF80}},
    };
    for (const Case& c : cases) {
        PeImageBuilder image;
        image.wide = c.wide;
        image.otherResources = c.otherResources;
        image.fileVersion = c.version;
        const auto version = Read(image.Build());
        ASSERT_TRUE(version.has_value()) << c.what;
        EXPECT_EQ(version->parts, c.version) << c.what << " (the product version is 9.8.7.6)";
    }
}

TEST_F(PeVersionTest, VersionOneTwoThreeFourPacksAsExpected) {
    PeImageBuilder image;
    const auto version = Read(image.Build());
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->packed(), 0x0001000200030004ULL);
}

TEST_F(PeVersionTest, ImagesWithoutAVersionResourceGiveNothing) {
    PeImageBuilder noVersion;
    // The root still has the named entry and the id 3 entry but none of the version type, so the
    // reader must search the whole root and come back empty.
    noVersion.versionResource = false;
    noVersion.otherResources = true;
    EXPECT_FALSE(Read(noVersion.Build()).has_value());

    PeImageBuilder noResources;
    auto bytes = noResources.Build();
    ByteWriter patch;
    patch.bytes = bytes;
    // Zeroing the resource entry in the data directory keeps the section in place but says the
    // image has no resources.
    patch.put32(noResources.resourceRva, 0);
    patch.put32(noResources.resourceSize, 0);
    EXPECT_FALSE(Read(patch.bytes).has_value());
}

TEST_F(PeVersionTest, EveryTruncationGivesNothing) {
    PeImageBuilder image;
    const auto bytes = image.Build();
    // Tries every prefix, from 0 bytes to one byte short of the end. Since the fixed information
    // ends the file, even the cut at the last byte removes part of it.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(Read(bytes, size).has_value()) << "cut at " << size;
}

TEST_F(PeVersionTest, BadFieldsGiveNothing) {
    struct Case {
        const char* what;
        std::uint64_t PeImageBuilder::*field;
        std::uint64_t value;
        unsigned width;
    };
    // Values lie just past a limit: 91 is one byte below the 92-byte block, and 51 is one below
    // the 52-byte fixed information. 'W' replaces the key's first character. 0x80000000 as
    // nameData is a subdirectory at offset 0, the root itself, so a reader following it without
    // bound would loop.
    const Case cases[] = {
        {"PE header beyond the end", &PeImageBuilder::peOffsetField, 0x7FFFFFF0, 4},
        {"PE header at the top offset", &PeImageBuilder::peOffsetField, 0xFFFFFFFF, 4},
        {"PE signature", &PeImageBuilder::peSignature, 0x00004551, 4},
        {"no sections", &PeImageBuilder::sectionCount, 0, 2},
        {"more sections than the file holds", &PeImageBuilder::sectionCount, 0xFFFF, 2},
        {"optional header too short", &PeImageBuilder::optionalSize, 64, 2},
        {"optional header beyond the end", &PeImageBuilder::optionalSize, 0xFFFF, 2},
        {"optional header magic", &PeImageBuilder::optionalMagic, 0x107, 2},
        {"no resource directory entry", &PeImageBuilder::directoryCount, 2, 4},
        {"resources outside every section", &PeImageBuilder::resourceRva, 0x9000, 4},
        {"resources at the top address", &PeImageBuilder::resourceRva, 0xFFFFFFFF, 4},
        {"section data beyond the end", &PeImageBuilder::sectionRawOffset, 0xFFFFFF00, 4},
        {"section shorter than its data", &PeImageBuilder::sectionRawSize, 0x40, 4},
        {"virtual size shorter than its data", &PeImageBuilder::sectionVirtualSize, 0x40, 4},
        {"too many root entries", &PeImageBuilder::rootIdCount, 0xFFFF, 2},
        {"version type is a leaf", &PeImageBuilder::rootVersionData, 0x18, 4},
        {"version names beyond the section", &PeImageBuilder::rootVersionData, 0xFFFFFFFF, 4},
        {"no name 1", &PeImageBuilder::nameId, 2, 4},
        {"names lead back to the root", &PeImageBuilder::nameData, 0x80000000, 4},
        {"language is a directory", &PeImageBuilder::languageData, 0x80000000, 4},
        {"data entry beyond the section", &PeImageBuilder::languageData, 0x7FFFFFF0, 4},
        {"data outside every section", &PeImageBuilder::dataRva, 0x10, 4},
        {"data at the top address", &PeImageBuilder::dataRva, 0xFFFFFFF0, 4},
        {"data size too small", &PeImageBuilder::dataSize, 91, 4},
        {"block length too small", &PeImageBuilder::blockLength, 60, 2},
        {"no fixed information", &PeImageBuilder::blockValueLength, 0, 2},
        {"fixed information too short", &PeImageBuilder::blockValueLength, 51, 2},
        {"block key", &PeImageBuilder::blockKey, 'W', 2},
        {"fixed information signature", &PeImageBuilder::fixedSignature, 0xFEEF04BC, 4},
    };
    for (const Case& c : cases) {
        PeImageBuilder image;
        ByteWriter patch;
        patch.bytes = image.Build();
        // image.*c.field is read after Build() has filled the offsets; before Build(), all but
        // peOffsetField and peSignature are 0.
        patch.put(image.*c.field, c.value, c.width);
        EXPECT_FALSE(Read(patch.bytes).has_value()) << c.what;
    }
}

TEST_F(PeVersionTest, AnyDamagedByteIsSurvived) {
    for (const bool wide : {false, true}) {
        PeImageBuilder image;
        image.wide = wide;
        image.otherResources = true;
        const auto good = image.Build();
        for (size_t at = 0; at < good.size(); ++at) {
            // With both widths and four values per byte, each byte position gets eight reads, each
            // on a fresh copy of the good image.
            for (const unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
                auto bytes = good;
                bytes[at] = value;
                // Any answer will do; the read must stay inside what it read
                // (the sanitizers watch) and end.
                (void)Read(bytes);
            }
        }
    }
}

} // namespace
