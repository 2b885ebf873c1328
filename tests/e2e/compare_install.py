#!/usr/bin/env python3
"""Compares an install folder with the expected game of a sample publisher.

usage: compare_install.py EXPECTED INSTALL

Every plain file of EXPECTED (but manifest.json) must be in INSTALL with the
same bytes. Paks are compared as a whole, all their split parts
(base.pak, base__1.pak, ...) together: the same packed files with the same
bytes (names compared ignoring case and slash direction), none held twice.
Prints each difference; exit code 1 when any.

Under "game", a .pak file whose stem holds no "__" is a pak (its part 0), and
base__N.pak is part N of base.pak when N is a part number as the patcher reads
it: decimal, no leading zero, 1 to 65535. Any other base__X.pak (base__0.pak,
base__65536.pak, base__old.pak) is no part of anything and is compared as a
plain file, as the patcher leaves it alone; the sample game never names a pak
with "__" in its stem. As for the patcher, the stem of a part is the pak's
stem exactly, in the same case ("Base__1.pak" is no part of "base.pak"), and
paks whose names differ in case only are different paks; only the ".pak"
suffix is read in any case.
"""

import os
import re
import sys
import zipfile

PAK = re.compile(r"^(?P<stem>.+)\.pak$", re.IGNORECASE)
PART_NUMBER = re.compile(r"[1-9][0-9]{0,4}")
MAX_PART_NUMBER = 65535


def pak_part(name):
    """(stem of the pak, part number) for a file name that is a part of a
    pak, None for any other file name."""
    match = PAK.match(name)
    if not match:
        return None
    stem = match.group("stem")
    base, separator, number = stem.rpartition("__")
    if not separator:
        return stem, 0
    if base and PART_NUMBER.fullmatch(number) and int(number) <= MAX_PART_NUMBER:
        return base, int(number)
    return None


def pak_groups(root):
    """{pak (relative path of part 0): {packed name (lower case): [bytes, ...]}}"""
    groups = {}
    game = os.path.join(root, "game")
    for folder, _, files in os.walk(game):
        for name in files:
            part = pak_part(name)
            if not part:
                continue
            relative = os.path.relpath(os.path.join(folder, part[0] + ".pak"), root)
            entries = groups.setdefault(relative, {})
            with zipfile.ZipFile(os.path.join(folder, name)) as archive:
                for info in archive.infolist():
                    if not info.is_dir():
                        key = info.filename.replace("\\", "/").lower()
                        entries.setdefault(key, []).append(archive.read(info))
    return groups


def main(expected, install):
    problems = []
    game = os.path.join(expected, "game")
    for folder, _, files in os.walk(expected):
        for name in files:
            source = os.path.join(folder, name)
            relative = os.path.relpath(source, expected)
            if relative == "manifest.json" or (
                source.startswith(game + os.sep) and pak_part(name)
            ):
                continue
            target = os.path.join(install, relative)
            if not os.path.isfile(target):
                problems.append(f"missing: {relative}")
                continue
            with open(source, "rb") as a, open(target, "rb") as b:
                if a.read() != b.read():
                    problems.append(f"differs: {relative}")
    want, have = pak_groups(expected), pak_groups(install)
    for pak in sorted(set(want) | set(have)):
        if pak not in have:
            problems.append(f"missing pak: {pak}")
            continue
        if pak not in want:
            problems.append(f"extra pak: {pak}")
            continue
        for entry in sorted(set(want[pak]) | set(have[pak])):
            copies = have[pak].get(entry, [])
            if entry not in want[pak]:
                problems.append(f"{pak}: extra packed file {entry}")
            elif not copies:
                problems.append(f"{pak}: missing packed file {entry}")
            elif len(copies) > 1:
                problems.append(f"{pak}: packed file {entry} held {len(copies)} times")
            elif copies[0] != want[pak][entry][0]:
                problems.append(f"{pak}: packed file {entry} differs")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
