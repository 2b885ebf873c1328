#!/usr/bin/env python3
"""Compares an install folder with the expected game of a sample publisher.

usage: compare_install.py EXPECTED INSTALL

Every plain file of EXPECTED (but manifest.json) must be in INSTALL with the
same bytes. Paks are compared as a whole, all their split parts
(base.pak, base__1.pak, ...) together: the same packed files with the same
bytes (names compared ignoring case and slash direction), none held twice.
Prints each difference; exit code 1 when any.
"""

import os
import re
import sys
import zipfile

PART = re.compile(r"^(?P<base>.+?)(__\d+)?\.pak$", re.IGNORECASE)


def pak_groups(root):
    """{pak (relative path of part 0, lower case): {packed name: [bytes, ...]}}"""
    groups = {}
    game = os.path.join(root, "game")
    for folder, _, files in os.walk(game):
        for name in files:
            match = PART.match(name)
            if not match:
                continue
            relative = os.path.relpath(os.path.join(folder, match.group("base") + ".pak"), root)
            entries = groups.setdefault(relative.lower(), {})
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
                source.startswith(game + os.sep) and PART.match(name)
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
