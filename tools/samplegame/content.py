"""Deterministic file contents for the sample game.

The bytes of a file depend only on the seed, the version that writes it and
its name, so every run of the generator gives the same files.
"""

import random
import zlib

TEXT_SUFFIXES = (".txt", ".xml", ".ini", ".cfg", ".lua", ".lst", ".csv")
WORDS = (
    "forest", "river", "stone", "tower", "knight", "shield", "ember", "frost",
    "valley", "harbor", "lantern", "market", "quest", "relic", "storm", "wyvern",
)


def file_bytes(seed, version_text, name, size):
    """size bytes for the file name as written by version_text: readable lines
    for text files, noise for everything else."""
    rng = random.Random(f"{seed}|{version_text}|{name}")
    if not name.lower().endswith(TEXT_SUFFIXES):
        return rng.randbytes(size)
    out = bytearray(f"; {name} ({version_text})\n".encode("ascii"))
    while len(out) < size:
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 9)))
        out += f"{words} {rng.randint(0, 99999)}\n".encode("ascii")
    return bytes(out[:size])


class Chunked:
    """Content too large to hold in memory, made block by block by chunks()
    whenever it is read; its size is self.size."""

    _crc = None

    def __len__(self):
        return self.size

    def chunks(self):
        raise NotImplementedError

    def crc32(self):
        if self._crc is None:
            crc = 0
            for block in self.chunks():
                crc = zlib.crc32(block, crc)
            self._crc = crc & 0xFFFFFFFF
        return self._crc

    def write_to(self, stream):
        for block in self.chunks():
            stream.write(block)


class Noise(Chunked):
    """size bytes of incompressible pseudo-random noise from a seed text.
    Stands in for bytes wherever a file's content goes."""

    BLOCK = 1 << 20

    def __init__(self, seed_text, size):
        self.seed_text = seed_text
        self.size = size

    def chunks(self):
        rng = random.Random(self.seed_text)
        left = self.size
        while left > 0:
            block = rng.randbytes(min(self.BLOCK, left))
            left -= len(block)
            yield block


def noise_bytes(seed, version_text, name, size):
    """The noise of a large file as written by version_text."""
    return Noise(f"{seed}|{version_text}|{name}|noise", size)
