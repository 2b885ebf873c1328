/*
 * Runs ReadFileVersion on ELF images from ElfImageBuilder written to a temporary file. One test
 * varies the layout and expects the version back. The others cut the file at every length, patch
 * single fields with bad values, or overwrite each byte in turn. They expect no version, or, in
 * the last case, only a read that ends without straying.
 */
#include "platform/FileVersion.h"

#include "ByteWriter.h"
#include "ElfImageBuilder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::FileVersion;
using platform::ReadFileVersion;

namespace {

class ElfVersionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Each call overwrites the same file "program" in the fixture's folder; size is passed on to
    // WriteFile, and the truncation test uses it to write only the first size bytes.
    std::optional<FileVersion> Read(const std::vector<unsigned char>& bytes,
                                    size_t size = SIZE_MAX) {
        const QString path = folder_.filePath("program");
        EXPECT_TRUE(WriteFile(path, bytes, size));
        return ReadFileVersion(path);
    }

    QTemporaryDir folder_;
};

TEST_F(ElfVersionTest, FindsTheVersionNoteInEveryLayout) {
    struct Case {
        const char* what;
        bool wide;
        bool bigEndian;
        std::uint64_t alignment;
        bool buildId;
        bool otherNotes;
        std::array<std::uint16_t, 4> version;
    };
    // Parts such as 258 and 772 hold two different non-zero bytes, so a reader using the wrong
    // byte order would return 513 or 1027 instead.
    const Case cases[] = {
        {"64-bit little-endian", true, false, 4, true, true, {1, 2, 3, 4}},
        {"32-bit little-endian", false, false, 4, true, true, {1, 0, 0, 84}},
        {"64-bit big-endian", true, true, 4, false, true, {258, 772, 65535, 0}},
        {"32-bit big-endian", false, true, 4, true, false, {3, 65535, 0, 258}},
        {"notes aligned to 8", true, false, 8, true, true, {7, 6, 5, 4}},
        {"the only note", true, false, 4, false, false, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        ElfImageBuilder image;
        image.wide = c.wide;
        image.bigEndian = c.bigEndian;
        image.noteAlignment = c.alignment;
        image.buildIdSection = c.buildId;
        image.otherNotesFirst = c.otherNotes;
        image.version = c.version;
        const auto version = Read(image.Build());
        ASSERT_TRUE(version.has_value()) << c.what;
        EXPECT_EQ(version->parts, c.version) << c.what;
    }
}

TEST_F(ElfVersionTest, EveryTruncationGivesNothing) {
    for (const bool wide : {false, true}) {
        ElfImageBuilder image;
        image.wide = wide;
        const auto bytes = image.Build();
        // Because the section header table ends the image, every shorter length loses at least its
        // final byte, so no prefix holds a complete table.
        for (size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE(Read(bytes, size).has_value()) << "cut at " << size;
    }
}

TEST_F(ElfVersionTest, BadFieldsGiveNothing) {
    struct Case {
        const char* what;
        std::uint64_t ElfImageBuilder::*field;
        std::uint64_t value;
        unsigned width;
    };
    const Case cases[] = {
        {"unknown class", &ElfImageBuilder::classField, 3, 1},
        {"unknown byte order", &ElfImageBuilder::encodingField, 0, 1},
        {"no section table", &ElfImageBuilder::sectionTableField, 0, 8},
        {"section table beyond the end", &ElfImageBuilder::sectionTableField, 0x7FFFFFFFFFFFFFF0,
         8},
        {"section table at the top offset", &ElfImageBuilder::sectionTableField, ~0ULL, 8},
        {"section entries too small", &ElfImageBuilder::sectionEntrySizeField, 32, 2},
        {"more sections than the file holds", &ElfImageBuilder::sectionCountField, 0xFF00, 2},
        {"note section is no note", &ElfImageBuilder::noteSectionType, 1, 4},
        {"note data beyond the end", &ElfImageBuilder::noteSectionOffset, 0xFFFFFFFFFFFF0000, 8},
        {"note section cut short", &ElfImageBuilder::noteSectionSize, 8, 8},
        {"owner size beyond the section", &ElfImageBuilder::noteNameSize, 0xFFFFFFFF, 4},
        {"version size beyond the section", &ElfImageBuilder::noteDescSize, 0xFFFFFFF0, 4},
        {"version of another size", &ElfImageBuilder::noteDescSize, 4, 4},
        {"other note type", &ElfImageBuilder::noteType, 3, 4},
        {"other owner", &ElfImageBuilder::noteOwner, 'X', 1},
    };
    for (const Case& c : cases) {
        ElfImageBuilder image;
        // With no build-id section and no decoys, the version note is the only note, so no other
        // note can make up for damage to it.
        image.buildIdSection = false;
        image.otherNotesFirst = false;
        ByteWriter patch;
        patch.bytes = image.Build();
        // Build() fills the builder's offsets, so the patch must come after it; the member pointer
        // picks the offset and width says how many bytes are overwritten.
        patch.put(image.*c.field, c.value, c.width);
        EXPECT_FALSE(Read(patch.bytes).has_value()) << c.what;
    }
}

TEST_F(ElfVersionTest, AnyDamagedByteIsSurvived) {
    for (const bool wide : {false, true}) {
        ElfImageBuilder image;
        image.wide = wide;
        const auto good = image.Build();
        for (size_t at = 0; at < good.size(); ++at) {
            // Every byte of both images is tried with four values, so the file is read four times
            // for each byte of each width.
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
