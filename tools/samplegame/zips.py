"""Zip archives with fixed metadata, so equal contents give equal bytes."""

import io
import struct
import zipfile
import zlib

from content import Chunked, Noise

_DATE = (2010, 1, 1, 0, 0, 0)
_STORED_SUFFIXES = (".pak",)


def zip_bytes(entries):
    """A zip archive of entries, a list of (name, bytes) in archive order.
    Paks inside the archive are stored as they are; everything else is
    deflated. With noise among the entries the archive is a StoredZip."""
    if any(isinstance(data, Noise) for _, data in entries):
        return StoredZip(entries)
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=_DATE)
            info.create_system = 0
            info.external_attr = 0
            stored = name.lower().endswith(_STORED_SUFFIXES)
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=None if stored else 6)
    return buffer.getvalue()


_DOS_DATE = (_DATE[0] - 1980) << 9 | _DATE[1] << 5 | _DATE[2]


class StoredZip(Chunked):
    """A zip archive whose entries are all stored, some of them noise: kept
    as pieces and written out (or summed up) block by block. Offsets stay
    below 4 GiB."""

    def __init__(self, entries):
        self.pieces = []
        central = bytearray()
        offset = 0
        for name, data in entries:
            raw = name.encode("ascii")
            crc = data.crc32() if isinstance(data, Noise) else zlib.crc32(data) & 0xFFFFFFFF
            fields = struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, _DOS_DATE, crc, len(data), len(data), len(raw), 0)
            local = b"PK\x03\x04" + fields + raw
            central += b"PK\x01\x02" + struct.pack("<H", 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, offset) + raw
            self.pieces += [local, data]
            offset += len(local) + len(data)
        if offset + len(central) >= 1 << 32:
            raise ValueError("a stored zip of noise must stay below 4 GiB")
        end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), offset, 0)
        self.pieces += [bytes(central), end]
        self.size = offset + len(central) + len(end)

    def chunks(self):
        for piece in self.pieces:
            if isinstance(piece, Noise):
                yield from piece.chunks()
            else:
                yield piece
