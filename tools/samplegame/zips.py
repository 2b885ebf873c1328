"""Zip archives with fixed metadata, so equal contents give equal bytes."""

import io
import zipfile

_DATE = (2010, 1, 1, 0, 0, 0)
_STORED_SUFFIXES = (".pak",)


def zip_bytes(entries):
    """A zip archive of entries, a list of (name, bytes) in archive order.
    Paks inside the archive are stored as they are; everything else is
    deflated."""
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
