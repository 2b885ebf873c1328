/*
 * Builds in memory a small ELF image: a header, a section-name string table, an optional build-id
 * note section and a version note section holding the four 16-bit parts of version, with the
 * section header table last. Options choose 32 or 64 bit, the byte order, the note alignment and
 * whether decoy notes come before the version note. Build() also records the file offsets of
 * header and note fields, so tests can patch single fields in the returned bytes; those offsets
 * are valid only after Build() has run.
 */
#pragma once

#include "ByteWriter.h"

#include <array>
#include <cstdint>
#include <cstring>

// A minimal ELF file whose section headers end the file: a string table, an
// optional build-id note section and the version note section, which may
// hold notes of other owners and types before the version note.
struct ElfImageBuilder {
    // True builds 64-bit and false 32-bit; this switches the header sizes, the field offsets and
    // the word width.
    bool wide = true;
    bool bigEndian = false;
    std::uint64_t noteAlignment = 4;
    bool buildIdSection = true;
    bool otherNotesFirst = true;
    std::array<std::uint16_t, 4> version{1, 2, 3, 4};

    // Offsets filled by Build().
    std::uint64_t classField = 4, encodingField = 5;
    std::uint64_t sectionTableField = 0, sectionEntrySizeField = 0, sectionCountField = 0;
    std::uint64_t noteSectionHeader = 0, noteSectionType = 0, noteSectionOffset = 0,
                  noteSectionSize = 0;
    std::uint64_t noteNameSize = 0, noteDescSize = 0, noteType = 0, noteOwner = 0;

    // Width in bytes of the offsets, sizes and alignments written into the header and the section
    // entries.
    std::uint64_t Word() const { return wide ? 8 : 4; }

    std::vector<unsigned char> Build() {
        ByteWriter w(bigEndian);
        w.putText(0,
                  "\x7F"
                  "ELF",
                  4);
        w.put8(classField, wide ? 2 : 1);
        w.put8(encodingField, bigEndian ? 2 : 1);
        w.put8(6, 1);
        w.put16(16, 2);
        w.put16(18, wide ? 62 : 3);
        w.put32(20, 1);
        const std::uint64_t headerSize = wide ? 64 : 52;
        sectionTableField = wide ? 0x28 : 0x20;
        sectionEntrySizeField = wide ? 0x3A : 0x2E;
        sectionCountField = wide ? 0x3C : 0x30;
        w.put16(wide ? 0x34 : 0x28, headerSize);

        struct Section {
            std::uint32_t name, type;
            std::uint64_t offset, size, align;
        };
        std::vector<Section> sections{{0, 0, 0, 0, 0}};
        std::uint64_t at = headerSize;

        // The section names start at offsets 1, 11 and 30 of this table, the values used as name
        // fields below; sizeof counts the trailing null, giving 50 bytes.
        const char names[] = "\0.shstrtab\0.note.gnu.build-id\0.note.tavro.version";
        w.putText(at, names, sizeof names);
        sections.push_back({1, 3, at, sizeof names, 1});
        at += sizeof names;

        const auto align = [&](std::uint64_t a) { at = (at + a - 1) / a * a; };
        // Writes one note: three 32-bit words (owner size, descriptor size, type), the owner,
        // padding to alignment, then descSize bytes counting up from 0xA0, padded again. With
        // owner size 6 at an aligned start and alignment 4, the descriptor starts 20 bytes in and
        // the note takes 28; with alignment 8 these are 24 and 32. Returns the note's start and
        // its descriptor's offset.
        const auto note = [&](const char* owner, std::uint32_t ownerSize, std::uint32_t type,
                              std::uint32_t descSize, std::uint64_t alignment) {
            const std::uint64_t start = at;
            w.put32(at, ownerSize);
            w.put32(at + 4, descSize);
            w.put32(at + 8, type);
            w.putText(at + 12, owner, ownerSize);
            at = (at + 12 + ownerSize + alignment - 1) / alignment * alignment;
            const std::uint64_t desc = at;
            for (std::uint32_t i = 0; i < descSize; ++i)
                w.put8(at + i, 0xA0 + i);
            at = (at + descSize + alignment - 1) / alignment * alignment;
            // Rewrites the last padding byte with its own value, or with zero when the buffer is
            // shorter, so the padding lies inside the buffer and no byte already written changes.
            w.put8(at - 1, w.bytes.size() > at - 1 ? w.bytes[at - 1] : 0);
            return std::pair{start, desc};
        };

        if (buildIdSection) {
            align(4);
            const std::uint64_t start = at;
            note("GNU", 4, 3, 20, 4);
            sections.push_back({11, 7, start, at - start, 4});
        }

        align(noteAlignment);
        const std::uint64_t notes = at;
        if (otherNotesFirst) {
            // Decoys the reader must pass over: each differs from the version note in its type,
            // its owner or its descriptor size.
            note("TAVRO", 6, 2, 8, noteAlignment); // same owner, other type
            note("TAVRX", 6, 1, 8, noteAlignment); // other owner
            note("TAVRO", 6, 1, 4, noteAlignment); // too short a version
        }
        // The version note always comes last in its section; the offsets of its header fields are
        // kept for the tests that damage them.
        const auto [versionNote, desc] = note("TAVRO", 6, 1, 8, noteAlignment);
        noteNameSize = versionNote;
        noteDescSize = versionNote + 4;
        noteType = versionNote + 8;
        noteOwner = versionNote + 12;
        // The parts go through the writer, so they follow the chosen byte order.
        for (int i = 0; i < 4; ++i)
            w.put16(desc + 2 * i, version[i]);
        sections.push_back({30, 7, notes, at - notes, noteAlignment});

        align(8);
        const std::uint64_t entrySize = wide ? 64 : 40;
        w.put(sectionTableField, at, unsigned(Word()));
        w.put16(sectionEntrySizeField, entrySize);
        w.put16(sectionCountField, sections.size());
        // Index 1 is the string table, the second entry of sections after the empty first one.
        w.put16(wide ? 0x3E : 0x32, 1);
        for (const Section& s : sections) {
            w.put32(at, s.name);
            w.put32(at + 4, s.type);
            const std::uint64_t offsetAt = at + (wide ? 0x18 : 0x10);
            const std::uint64_t sizeAt = at + (wide ? 0x20 : 0x14);
            const std::uint64_t alignAt = at + (wide ? 0x30 : 0x20);
            w.put(offsetAt, s.offset, unsigned(Word()));
            w.put(sizeAt, s.size, unsigned(Word()));
            w.put(alignAt, s.align, unsigned(Word()));
            // Name offset 30 marks the version note section's entry.
            if (s.name == 30) {
                noteSectionHeader = at;
                noteSectionType = at + 4;
                noteSectionOffset = offsetAt;
                noteSectionSize = sizeAt;
            }
            at += entrySize;
        }
        w.put8(at - 1, 0); // the table ends the file
        return w.bytes;
    }
};
