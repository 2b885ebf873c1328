"""A minimal 32-bit Windows program file that carries a version resource.

The image has one section ".rsrc" whose resource tree holds a single version
resource (type 16, name 1, language 0x412); its VS_VERSION_INFO block carries
the fixed file information with the file and product version, which is what
a program's file version is read from. The fixed information ends the file.
"""

import struct

_SECTION_RVA = 0x1000
_RAW = 0x200
_BLOCK_SIZE = 40 + 52


class _Image:
    def __init__(self):
        self.bytes = bytearray()

    def put(self, offset, fmt, value):
        size = struct.calcsize(fmt)
        if len(self.bytes) < offset + size:
            self.bytes.extend(b"\0" * (offset + size - len(self.bytes)))
        struct.pack_into(fmt, self.bytes, offset, value)

    def put16(self, offset, value):
        self.put(offset, "<H", value)

    def put32(self, offset, value):
        self.put(offset, "<I", value)


def build_pe_image(version):
    """The program file for version (a, b, c, d)."""
    a, b, c, d = version
    w = _Image()
    w.put16(0, 0x5A4D)  # "MZ"
    pe_signature = 0x40
    w.put32(0x3C, pe_signature)
    w.put32(pe_signature, 0x00004550)  # "PE\0\0"
    coff = pe_signature + 4
    w.put16(coff, 0x14C)  # i386
    w.put16(coff + 2, 1)  # one section
    optional_bytes = 224
    w.put16(coff + 16, optional_bytes)
    w.put16(coff + 18, 0x0102)  # executable, 32-bit

    optional = coff + 20
    w.put16(optional, 0x10B)  # PE32
    directory_count = optional + 92
    w.put32(directory_count, 16)
    resource_rva = directory_count + 4 + 2 * 8  # the third data directory
    resource_size = resource_rva + 4

    section = optional + optional_bytes
    for i, ch in enumerate(b".rsrc\0\0\0"):
        w.put(section + i, "B", ch)

    at = _RAW

    def directory(numbered):
        nonlocal at
        w.put16(at + 12, 0)  # named entries
        w.put16(at + 14, numbered)
        entries = at + 16
        at = entries + 8 * numbered
        return entries

    # Resource tree: type -> name -> language -> data entry.
    type_entries = directory(1)
    w.put32(type_entries, 16)  # version resource
    names = at
    name_entries = directory(1)
    w.put32(type_entries + 4, 0x80000000 | (names - _RAW))
    w.put32(name_entries, 1)
    languages = at
    language_entries = directory(1)
    w.put32(name_entries + 4, 0x80000000 | (languages - _RAW))
    w.put32(language_entries, 0x412)
    data = at
    w.put32(language_entries + 4, data - _RAW)
    at = data + 16

    block = at
    w.put32(data, _SECTION_RVA + (block - _RAW))
    w.put32(data + 4, _BLOCK_SIZE)
    w.put16(block, _BLOCK_SIZE)
    w.put16(block + 2, 52)  # the fixed information
    for i, ch in enumerate("VS_VERSION_INFO\0"):
        w.put16(block + 6 + 2 * i, ord(ch))
    fixed = block + 40
    w.put32(fixed, 0xFEEF04BD)
    w.put32(fixed + 4, 0x00010000)
    w.put32(fixed + 8, a << 16 | b)  # file version
    w.put32(fixed + 12, c << 16 | d)
    w.put32(fixed + 16, a << 16 | b)  # product version
    w.put32(fixed + 20, c << 16 | d)
    w.put32(fixed + 48, 0)  # last field: the file ends here

    raw_size = len(w.bytes) - _RAW
    w.put32(section + 8, raw_size)  # virtual size
    w.put32(section + 12, _SECTION_RVA)
    w.put32(section + 16, raw_size)
    w.put32(section + 20, _RAW)
    w.put32(resource_rva, _SECTION_RVA)
    w.put32(resource_size, raw_size)
    return bytes(w.bytes)
