"""The sample game's client as a real program: a copy of the built client
(tools/samplegame/client) with a version written into its version note.

Our builds record their file version in an ELF note of owner "TAVRO" and type
1 in the section ".note.tavro.version": four 16-bit numbers in the file's byte
order (cmake/FileVersion.cmake). Stamping rewrites those eight bytes only.
"""

import struct

from description import DescriptionError

NOTE_SECTION = b".note.tavro.version"
NOTE_OWNER = b"TAVRO\0"
NOTE_TYPE = 1


def _align4(n):
    return (n + 3) & ~3


class ClientProgram:
    """The built client; stamped(version) gives its bytes for one version."""

    def __init__(self, path):
        try:
            with open(path, "rb") as stream:
                self.data = stream.read()
        except OSError as error:
            raise DescriptionError(f"client program {path}: {error.strerror}") from error
        self.path = path
        self.offset, self.order = self._version_field()

    def _fail(self, why):
        raise DescriptionError(f"client program {self.path}: {why}")

    def _version_field(self):
        data = self.data
        if data[:4] != b"\x7fELF" or len(data) < 0x40:
            self._fail("not an ELF file")
        wide = {1: False, 2: True}.get(data[4])
        order = {1: "<", 2: ">"}.get(data[5])
        if wide is None or order is None:
            self._fail("unknown ELF class or byte order")
        if wide:
            shoff, = struct.unpack_from(order + "Q", data, 0x28)
            shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)
            header = order + "IIQQQQIIQQ"
        else:
            shoff, = struct.unpack_from(order + "I", data, 0x20)
            shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x2E)
            header = order + "IIIIIIIIII"
        if shentsize < struct.calcsize(header) or shoff + shnum * shentsize > len(data):
            self._fail("malformed section table")

        def section(index):
            fields = struct.unpack_from(header, data, shoff + index * shentsize)
            return fields[0], fields[4], fields[5]  # name, offset, size

        if shstrndx >= shnum:
            self._fail("malformed section table")
        _, names_at, names_size = section(shstrndx)
        for index in range(shnum):
            name_at, at, size = section(index)
            end = data.find(b"\0", names_at + name_at, names_at + names_size)
            if end < 0 or data[names_at + name_at:end] != NOTE_SECTION:
                continue
            stop = min(at + size, len(data))
            while at + 12 <= stop:
                owner_size, desc_size, kind = struct.unpack_from(order + "III", data, at)
                owner_at = at + 12
                desc_at = owner_at + _align4(owner_size)
                if desc_at + desc_size > stop:
                    break
                if (kind == NOTE_TYPE and desc_size == 8
                        and data[owner_at:owner_at + owner_size] == NOTE_OWNER):
                    return desc_at, order
                at = desc_at + _align4(desc_size)
        self._fail("no version note (is it built with tavro_set_file_version?)")

    def stamped(self, version):
        """The program's bytes carrying version (a, b, c, d)."""
        data = bytearray(self.data)
        struct.pack_into(self.order + "HHHH", data, self.offset, *version)
        return bytes(data)


def read_program(path):
    """The bytes of a program file given on the command line."""
    try:
        with open(path, "rb") as stream:
            return stream.read()
    except OSError as error:
        raise DescriptionError(f"program {path}: {error.strerror}") from error
