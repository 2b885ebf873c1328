"""Deterministic file contents for the sample game.

The bytes of a file depend only on the seed, the version that writes it and
its name, so every run of the generator gives the same files.
"""

import random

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
