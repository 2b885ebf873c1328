/*
 * Builds a small PE image in memory through ByteWriter and records the file offset of each header
 * and resource field as it writes it. Build() lays out the headers and one section header, then,
 * from 0x200, a three-level resource tree, a data entry and a version block whose fixed
 * information ends the file. Tests set the public options, call Build(), then patch single fields
 * at the recorded offsets.
 */
#pragma once

#include "ByteWriter.h"

#include <array>
#include <cstdint>

// A minimal Windows PE file with one resource section holding a version
// resource, laid out so that the fixed version information ends the file.
// The offsets of the fields that tests corrupt are kept.
struct PeImageBuilder {
    bool wide = false; // PE32+ instead of PE32
    std::array<std::uint16_t, 4> fileVersion{1, 2, 3, 4};
    std::array<std::uint16_t, 4> productVersion{9, 8, 7, 6};
    // The root then also has a named entry and an entry with id 3 before the version entry, so a
    // reader must search the root rather than take its first entry.
    bool otherResources = false; // a named and an icon entry before the version
    bool versionResource = true;

    // Field offsets in the file, filled by Build().
    std::uint64_t peOffsetField = 0x3C;
    // Only this field and peOffsetField hold offsets before Build(); every field below stays 0
    // until Build() runs.
    std::uint64_t peSignature = 0x40;
    std::uint64_t sectionCount = 0, optionalSize = 0, optionalMagic = 0, directoryCount = 0;
    std::uint64_t resourceRva = 0, resourceSize = 0;
    std::uint64_t sectionVirtualSize = 0, sectionVirtualAddress = 0, sectionRawSize = 0,
                  sectionRawOffset = 0;
    std::uint64_t rootIdCount = 0, rootVersionId = 0, rootVersionData = 0;
    std::uint64_t nameId = 0, nameData = 0, languageData = 0;
    std::uint64_t dataRva = 0, dataSize = 0;
    std::uint64_t blockLength = 0, blockValueLength = 0, blockKey = 0, fixedSignature = 0;

    std::vector<unsigned char> Build() {
        constexpr std::uint32_t kSectionRva = 0x1000;
        ByteWriter w;
        w.put16(0, 0x5A4D); // "MZ"
        w.put32(peOffsetField, 0x40);
        w.put32(peSignature, 0x00004550); // "PE\0\0"
        const std::uint64_t coff = peSignature + 4;
        w.put16(coff, wide ? 0x8664 : 0x14C);
        sectionCount = coff + 2;
        w.put16(sectionCount, 1);
        optionalSize = coff + 16;
        const std::uint64_t optionalBytes = wide ? 240 : 224;
        w.put16(optionalSize, optionalBytes);
        w.put16(coff + 18, 0x0102);

        const std::uint64_t optional = coff + 20;
        optionalMagic = optional;
        w.put16(optionalMagic, wide ? 0x20B : 0x10B);
        // The directory count is 92 bytes into a PE32 optional header and 108 bytes into a PE32+
        // one. For PE32, optional is 0x58, so the count is at 0xB4.
        directoryCount = optional + (wide ? 108 : 92);
        w.put32(directoryCount, 16);
        resourceRva = directoryCount + 4 + 2 * 8;
        resourceSize = resourceRva + 4;

        const std::uint64_t section = optional + optionalBytes;
        w.putText(section, ".rsrc\0\0\0", 8);
        sectionVirtualSize = section + 8;
        sectionVirtualAddress = section + 12;
        sectionRawSize = section + 16;
        sectionRawOffset = section + 20;
        const std::uint64_t raw = 0x200;

        // Resource tree: root (type) -> names -> languages -> data entry.
        std::uint64_t at = raw;
        // Writes a 16-byte directory header at `at`, with the named and numbered counts at +12 and
        // +14. It returns where the 8-byte entries start and moves `at` past them: directory(0, 1)
        // at 0x200 gives entries at 0x210 and leaves `at` at 0x218.
        const auto directory = [&](std::uint16_t named, std::uint16_t numbered) {
            w.put16(at + 12, named);
            w.put16(at + 14, numbered);
            const std::uint64_t entries = at + 16;
            at = entries + 8u * (named + numbered);
            return entries;
        };
        const std::uint64_t root = at;
        std::uint64_t rootEntries = otherResources ? directory(1, 2) : directory(0, 1);
        rootIdCount = root + 14;
        if (otherResources) {
            w.put32(rootEntries, 0x80000000u | 0x7F0); // a named type
            w.put32(rootEntries + 4, 0x80000000u | 0x7F8);
            w.put32(rootEntries + 8, 3); // icons
            w.put32(rootEntries + 12, 0x80000000u | 0x7F8);
            rootEntries += 16;
        }
        rootVersionId = rootEntries;
        rootVersionData = rootEntries + 4;
        w.put32(rootVersionId, versionResource ? 16 : 14);

        const std::uint64_t names = at;
        const std::uint64_t nameEntries = directory(0, 1);
        // Tree offsets count from the section start `raw`, and the top bit marks a subdirectory.
        // Without otherResources the names directory is at 0x218, so this writes 0x80000018.
        w.put32(rootVersionData, 0x80000000u | (names - raw));
        nameId = nameEntries;
        nameData = nameEntries + 4;
        w.put32(nameId, 1);

        const std::uint64_t languages = at;
        const std::uint64_t languageEntries = directory(0, 1);
        w.put32(nameData, 0x80000000u | (languages - raw));
        w.put32(languageEntries, 0x412);
        languageData = languageEntries + 4;

        const std::uint64_t data = at;
        w.put32(languageData, data - raw);
        dataRva = data;
        dataSize = data + 4;
        at = data + 16;

        // VS_VERSIONINFO with its fixed information.
        const std::uint64_t block = at;
        // A 40-byte header (lengths at +0 and +2, the UTF-16 key with its terminator from +6
        // through +37, then padding) plus 52 bytes of fixed information.
        constexpr std::uint64_t kBlockSize = 40 + 52;
        // The data entry holds an RVA, not a file offset. The section maps raw to kSectionRva, so
        // a block at file offset 0x258 gets 0x1000 + 0x58 = 0x1058.
        w.put32(dataRva, kSectionRva + (block - raw));
        w.put32(dataSize, kBlockSize);
        blockLength = block;
        blockValueLength = block + 2;
        w.put16(blockLength, kBlockSize);
        w.put16(blockValueLength, 52);
        blockKey = block + 6;
        const char key[] = "VS_VERSION_INFO";
        for (std::uint64_t i = 0; i < sizeof key; ++i)
            w.put16(blockKey + 2 * i, static_cast<unsigned char>(key[i]));
        const std::uint64_t fixed = block + 40;
        fixedSignature = fixed;
        w.put32(fixed, 0xFEEF04BD);
        w.put32(fixed + 4, 0x00010000);
        w.put32(fixed + 8, std::uint32_t(fileVersion[0]) << 16 | fileVersion[1]);
        w.put32(fixed + 12, std::uint32_t(fileVersion[2]) << 16 | fileVersion[3]);
        w.put32(fixed + 16, std::uint32_t(productVersion[0]) << 16 | productVersion[1]);
        w.put32(fixed + 20, std::uint32_t(productVersion[2]) << 16 | productVersion[3]);
        w.put32(fixed + 48, 0); // last field: the file ends here

        // The section is everything from raw to the last byte written. For PE32 without other
        // resources that is 0x2B4 - 0x200 = 0xB4, used for both section sizes and for the resource
        // size.
        const std::uint64_t rawSize = w.bytes.size() - raw;
        w.put32(sectionVirtualSize, rawSize);
        w.put32(sectionVirtualAddress, kSectionRva);
        w.put32(sectionRawSize, rawSize);
        w.put32(sectionRawOffset, raw);
        w.put32(resourceRva, kSectionRva);
        w.put32(resourceSize, rawSize);
        return w.bytes;
    }
};
