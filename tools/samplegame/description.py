"""The description of a sample game, read from JSON and checked.

A description names a start version (plain files and game paks laid out in
parts) and the versions that follow it, each with the plain files and packed
files it adds, modifies, deletes or marks as ignored.
"""

import json
import re
from dataclasses import dataclass, field

ATTRS = ("add", "mod", "del", "ign")
MAX_PART = 65535


class DescriptionError(Exception):
    """A description that cannot make a consistent sample game."""


def version_number(text):
    """"a.b.c.d" as a << 48 | b << 32 | c << 16 | d."""
    if not isinstance(text, str) or not re.fullmatch(r"\d+\.\d+\.\d+\.\d+", text):
        raise DescriptionError(f"version {text!r} is not of the form a.b.c.d")
    parts = [int(p) for p in text.split(".")]
    if any(p > MAX_PART for p in parts):
        raise DescriptionError(f"version {text!r} has a part above {MAX_PART}")
    return parts[0] << 48 | parts[1] << 32 | parts[2] << 16 | parts[3]


def version_parts(number):
    return (number >> 48 & 0xFFFF, number >> 32 & 0xFFFF, number >> 16 & 0xFFFF, number & 0xFFFF)


def version_text(number):
    return ".".join(str(p) for p in version_parts(number))


def check_relative_name(name, what):
    """A relative path of "/"-separated components that stays inside the
    folder it is joined to."""
    if not isinstance(name, str) or not name:
        raise DescriptionError(f"{what}: a name is missing")
    if name.startswith("/") or "\\" in name or ":" in name:
        raise DescriptionError(f"{what}: {name!r} is not a relative path")
    if any(part in ("", ".", "..") for part in name.split("/")):
        raise DescriptionError(f"{what}: {name!r} has an empty, '.' or '..' component")
    if not name.isascii() or any(ord(c) < 0x20 for c in name):
        raise DescriptionError(f"{what}: {name!r} must be printable ASCII")
    return name


def check_pak_name(name, what):
    check_relative_name(name, what)
    file_name = name.rsplit("/", 1)[-1]
    stem, dot, suffix = file_name.partition(".")
    if not dot or not stem or not suffix or "." in suffix:
        raise DescriptionError(f"{what}: pak {name!r} needs one '.' before its suffix")
    if "__" in stem:
        raise DescriptionError(f"{what}: pak {name!r} would read as a split part")
    return name


def _object(value, what):
    if not isinstance(value, dict):
        raise DescriptionError(f"{what} must be an object")
    return value


def _list(value, what):
    if not isinstance(value, list):
        raise DescriptionError(f"{what} must be a list")
    return value


NOISE_LIMIT = 1 << 30


def _size(value, what, required, limit=8 * 1024 * 1024):
    if value is None:
        if required:
            raise DescriptionError(f"{what}: size is missing")
        return None
    if not isinstance(value, int) or isinstance(value, bool) or value < 1:
        # An empty file cannot be copied out of a pak.
        raise DescriptionError(f"{what}: size must be a whole number above 0")
    if value > limit:
        raise DescriptionError(f"{what}: size {value} is above the sample limit of {limit >> 20} MiB")
    return value


@dataclass
class FileSpec:
    """A plain or packed file of a version; size is None for a deletion and
    for an ignored entry whose content the archive does not carry."""

    name: str
    attr: str = "add"
    size: int = None
    archive: int = 0
    noise: bool = False  # pseudo-random bytes, stored uncompressed, made on demand


@dataclass
class PakSpec:
    name: str
    attr: str = "add"
    files: list = field(default_factory=list)
    parts: list = None  # start version only: lists of FileSpec per part
    archive: int = 0  # full versions: the archive that carries the parts


@dataclass
class VersionSpec:
    text: str
    number: int
    full: bool
    archives: list
    files: list
    paks: list
    start: bool = False


@dataclass
class RepairRule:
    prefix: str
    pak: str


@dataclass
class LauncherFile:
    name: str
    size: int


@dataclass
class Description:
    seed: str
    client: str
    mini_downloader_version: str
    launcher_files: list
    repair_rules: list
    start: VersionSpec
    versions: list

    def all_versions(self):
        return [self.start] + self.versions


def _file_spec(raw, what, attr_default, archives, plain=False):
    raw = _object(raw, what)
    name = check_relative_name(raw.get("name"), what)
    what = f"{what} {name!r}"
    attr = raw.get("attr", attr_default)
    if attr not in ATTRS:
        raise DescriptionError(f"{what}: attr {attr!r} is not one of {', '.join(ATTRS)}")
    noise = raw.get("noise", False)
    if not isinstance(noise, bool):
        raise DescriptionError(f"{what}: noise must be true or false")
    if noise and (not plain or attr not in ("add", "mod")):
        raise DescriptionError(f"{what}: only a plain file that is added or changed can be noise")
    if attr == "del":
        if "size" in raw:
            raise DescriptionError(f"{what}: a deleted file has no size")
        size = None
    else:
        limit = NOISE_LIMIT if noise else 8 * 1024 * 1024
        size = _size(raw.get("size"), what, required=attr != "ign", limit=limit)
    archive = raw.get("archive", 0)
    if not isinstance(archive, int) or isinstance(archive, bool) or not 0 <= archive < archives:
        raise DescriptionError(f"{what}: archive {archive!r} is not an index of the archives")
    return FileSpec(name, attr, size, archive, noise)


def _archives(raw, text):
    names = raw.get("archives", [f"v{text}.pak"])
    names = _list(names, f"version {text}: archives")
    if not names:
        raise DescriptionError(f"version {text}: no archive")
    for name in names:
        check_relative_name(name, f"version {text}: archive")
        if "/" in name:
            raise DescriptionError(f"version {text}: archive {name!r} must be a bare file name")
    return names


def _version(raw, start):
    raw = _object(raw, "a version")
    number = version_number(raw.get("version"))
    text = raw["version"]
    what = f"version {text}"
    full = raw.get("full", False)
    if not isinstance(full, bool):
        raise DescriptionError(f"{what}: full must be true or false")
    archives = _archives(raw, text)
    files = [
        _file_spec(f, f"{what}: file", "add", len(archives), plain=True)
        for f in _list(raw.get("files", []), f"{what}: files")
    ]
    paks = []
    for pak in _list(raw.get("paks", []), f"{what}: paks"):
        pak = _object(pak, f"{what}: pak")
        name = check_pak_name(pak.get("name"), f"{what}: pak")
        pak_what = f"{what}: pak {name!r}"
        attr = pak.get("attr", "add")
        if attr not in ATTRS:
            raise DescriptionError(f"{pak_what}: attr {attr!r} is not one of {', '.join(ATTRS)}")
        archive = pak.get("archive", 0)
        if not isinstance(archive, int) or isinstance(archive, bool) or not 0 <= archive < len(archives):
            raise DescriptionError(f"{pak_what}: archive {archive!r} is not an index of the archives")
        if start:
            parts = [
                [_file_spec(f, f"{pak_what} part {i}", "add", len(archives)) for f in _list(part, pak_what)]
                for i, part in enumerate(_list(pak.get("parts"), f"{pak_what}: parts"))
            ]
            if not parts or any(not part for part in parts):
                raise DescriptionError(f"{pak_what}: every part needs a file")
            if any(f.attr != "add" for part in parts for f in part):
                raise DescriptionError(f"{pak_what}: the start version only adds files")
            paks.append(PakSpec(name, "add", [], parts, archive))
        else:
            if "parts" in pak:
                raise DescriptionError(f"{pak_what}: only the start version lays out parts")
            pak_files = [
                _file_spec(f, f"{pak_what}: file", "add", len(archives))
                for f in _list(pak.get("files", []), f"{pak_what}: files")
            ]
            if attr == "del" and pak_files:
                raise DescriptionError(f"{pak_what}: a deleted pak lists no files")
            paks.append(PakSpec(name, attr, pak_files, None, archive))
    if start:
        if any(f.attr != "add" for f in files):
            raise DescriptionError(f"{what}: the start version only adds files")
        full = True
    return VersionSpec(text, number, full, archives, files, paks, start)


def load_description(path):
    try:
        with open(path, encoding="utf-8") as stream:
            raw = json.load(stream)
    except OSError as error:
        raise DescriptionError(f"cannot read {path}: {error.strerror}") from error
    except json.JSONDecodeError as error:
        raise DescriptionError(f"{path} is not JSON: {error}") from error
    return parse_description(raw)


def parse_description(raw):
    raw = _object(raw, "the description")
    seed = raw.get("seed", 1)
    if not isinstance(seed, (int, str)) or isinstance(seed, bool):
        raise DescriptionError("seed must be a number or a text")
    client = check_relative_name(raw.get("client"), "client")

    mini = _object(raw.get("mini_downloader", {}), "mini_downloader")
    mini_version = version_text(version_number(mini.get("version", "1.0.0.0")))

    launcher_files = []
    for item in _list(raw.get("launcher_files", []), "launcher_files"):
        item = _object(item, "a launcher file")
        name = check_relative_name(item.get("name"), "launcher file")
        launcher_files.append(LauncherFile(name, _size(item.get("size"), f"launcher file {name!r}", True)))

    rules = []
    for item in _list(raw.get("repair_paks"), "repair_paks"):
        item = _object(item, "a repair pak rule")
        prefix = item.get("prefix")
        if not isinstance(prefix, str):
            raise DescriptionError("repair pak rule: prefix must be a text")
        pak = check_pak_name(item.get("pak"), "repair pak rule")
        if "/" in pak:
            raise DescriptionError(f"repair pak rule: {pak!r} must be a bare file name")
        rules.append(RepairRule(prefix, pak))
    if not rules or rules[-1].prefix != "":
        raise DescriptionError("repair_paks must end with a rule for every name (prefix \"\")")

    start = _version(raw.get("start"), start=True)
    versions = [_version(v, start=False) for v in _list(raw.get("versions", []), "versions")]
    previous = start
    for version in versions:
        if version.number <= previous.number:
            raise DescriptionError(
                f"version {version.text} does not follow version {previous.text}"
            )
        previous = version
    archive_names = [name.lower() for v in [start] + versions for name in v.archives]
    if len(set(archive_names)) != len(archive_names):
        raise DescriptionError("two versions share an archive name")
    return Description(str(seed), client, mini_version, launcher_files, rules, start, versions)

