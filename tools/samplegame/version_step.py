"""One version of the sample game: its update list, the contents of its
archives and the installed game after the patcher has applied it.

An incremental version follows the patcher's rules: a plain file is deleted
and written anew; a modified packed file is removed from the part that holds
it and added again to the first part with room; a deleted pak loses all its
parts. A full version (and the start version) carries every plain file and
every game pak whole under "game/", part by part.
"""

import zlib
from dataclasses import dataclass, field

from content import file_bytes, noise_bytes
from description import DescriptionError, version_parts
from game_state import GameState, Pak, key
from pe_image import build_pe_image
from zips import zip_bytes

UPDATE_LIST = "update.xml"


@dataclass
class ListFile:
    name: str
    attr: str
    crc: int = None  # None: written without a crc


@dataclass
class ListPak:
    name: str
    attr: str
    files: list = field(default_factory=list)


@dataclass
class VersionStep:
    version_desc: object
    files: list  # ListFile of the update list, in document order
    paks: list  # ListPak of the update list, in document order
    archives: list  # (archive name, [(entry name, bytes)]), the first holding the update list
    state: GameState


def crc32(data):
    if hasattr(data, "crc32"):
        return data.crc32()
    return zlib.crc32(data) & 0xFFFFFFFF


class StepBuilder:
    def __init__(self, description, version_desc, before, client_image=None):
        self.description = description
        # version (a, b, c, d) -> the client's bytes
        self.client_image = client_image or build_pe_image
        self.version_desc = version_desc
        self.state = before.copy()
        self.where = f"version {version_desc.text}"
        self.files = []
        self.paks = []
        self.entries = [[] for _ in version_desc.archives]
        self.ignored = []  # (archive, name, bytes) carried for ignored entries
        self.deleted = []

    def build(self):
        self._client()
        for file_desc in self.version_desc.files:
            self._plain(file_desc)
        for pak_spec in self.version_desc.paks:
            self._pak(pak_spec)
        if self.version_desc.full:
            self._full_list()
        self.state.check(self.version_desc.text)
        return VersionStep(self.version_desc, self.files, self.paks, self._archives(), self.state)

    def _content(self, version_desc):
        if version_desc.noise:
            return noise_bytes(self.description.seed, self.version_desc.text, version_desc.name, version_desc.size)
        return file_bytes(self.description.seed, self.version_desc.text, version_desc.name, version_desc.size)

    def _carry(self, archive, name, data):
        self.entries[archive].append((name, data))

    def _client(self):
        """Every version rebuilds the game client with its own version."""
        name = self.description.client
        if any(key(f.name) == key(name) for f in self.version_desc.files):
            raise DescriptionError(f"{self.where}: the client {name!r} is written by every version itself")
        data = self.client_image(version_parts(self.version_desc.number))
        attr = "mod" if self.state.has_file(name) else "add"
        self.state.files[name] = data
        self.files.append(ListFile(name, attr, crc32(data)))
        self._carry(0, name, data)

    def _plain(self, version_desc):
        what = f"{self.where}: file {version_desc.name!r}"
        if any(key(f.name) == key(version_desc.name) for f in self.files):
            raise DescriptionError(f"{what} is listed twice")
        exists = version_desc.name in self.state.files
        if not exists and self.state.has_file(version_desc.name):
            raise DescriptionError(f"{what} differs only in case from an installed file")
        if version_desc.attr == "ign":
            self._ignored(version_desc, self.files)
            return
        if version_desc.attr == "add" and exists:
            raise DescriptionError(f"{what} is added but exists already")
        if version_desc.attr in ("mod", "del") and not exists:
            raise DescriptionError(f"{what} is not installed")
        if version_desc.attr == "del":
            del self.state.files[version_desc.name]
            self.deleted.append(version_desc.name)
            self.files.append(ListFile(version_desc.name, "del"))
            return
        data = self._content(version_desc)
        self.state.files[version_desc.name] = data
        self.files.append(ListFile(version_desc.name, version_desc.attr, crc32(data)))
        self._carry(version_desc.archive, version_desc.name, data)

    def _ignored(self, version_desc, into, attr="ign"):
        """An ignored entry (or any entry of an ignored pak) leaves the game
        as it is, even when the archive carries bytes under its name."""
        if version_desc.size is None:
            into.append(ListFile(version_desc.name, attr))
            return
        data = self._content(version_desc)
        into.append(ListFile(version_desc.name, attr, crc32(data)))
        self._carry(version_desc.archive, version_desc.name, data)
        self.ignored.append((version_desc.archive, version_desc.name, data))

    def _pak(self, version_desc):
        what = f"{self.where}: pak {version_desc.name!r}"
        if any(key(p.name) == key(version_desc.name) for p in self.paks):
            raise DescriptionError(f"{what} is listed twice")
        pak = self.state.pak(version_desc.name)
        if pak is not None and pak.name != version_desc.name:
            raise DescriptionError(f"{what} differs only in case from the installed pak {pak.name!r}")
        listed = ListPak(version_desc.name, version_desc.attr)
        self.paks.append(listed)
        if version_desc.attr == "ign":
            for file_spec in version_desc.files:
                self._ignored(file_spec, listed.files, file_spec.attr)
            return
        if version_desc.parts is not None:
            self._laid_out_pak(version_desc)
            return
        if version_desc.attr == "del":
            if pak is None:
                raise DescriptionError(f"{what} is deleted but not installed")
            if self.version_desc.full:
                raise DescriptionError(f"{what}: a full version cannot delete a pak")
            del self.state.paks[version_desc.name]
            return
        if pak is None:
            if version_desc.attr == "mod":
                raise DescriptionError(f"{what} is not installed")
            pak = self.state.paks[version_desc.name] = Pak(version_desc.name)
        for file_spec in version_desc.files:
            self._packed(pak, file_spec, listed)

    def _laid_out_pak(self, version_desc):
        pak = self.state.paks[version_desc.name] = Pak(version_desc.name)
        for number, part in enumerate(version_desc.parts):
            pak.parts[number] = {}
            for file_spec in part:
                stored = pak.stored_name(file_spec.name)
                if pak.holder(stored)[0] is not None:
                    raise DescriptionError(f"{self.where}: {file_spec.name!r} is packed twice")
                pak.parts[number][stored] = self._content(file_spec)

    def _packed(self, pak, version_desc, listed):
        what = f"{self.where}: packed file {version_desc.name!r}"
        stored = pak.stored_name(version_desc.name)
        if any(key(f.name) == key(version_desc.name) for f in listed.files):
            raise DescriptionError(f"{what} is listed twice")
        if version_desc.attr == "ign":
            self._ignored(version_desc, listed.files)
            return
        number, held_as = pak.holder(stored)
        if number is not None and held_as != stored:
            raise DescriptionError(f"{what} differs only in case from the packed {held_as!r}")
        if version_desc.attr == "add" and number is not None:
            raise DescriptionError(f"{what} is added but exists already")
        if version_desc.attr in ("mod", "del") and number is None:
            raise DescriptionError(f"{what} is not installed")
        if version_desc.attr == "del":
            pak.remove(stored)
            listed.files.append(ListFile(version_desc.name, "del"))
            return
        data = self._content(version_desc)
        if self.version_desc.full and version_desc.attr == "mod":
            pak.replace_in_place(stored, data)
        else:
            pak.remove(stored)
            pak.add(stored, data)
        listed.files.append(ListFile(version_desc.name, version_desc.attr, crc32(data)))
        self._carry(version_desc.archive, version_desc.name, data)

    def _full_list(self):
        """A full version lists every plain file and every pak and carries
        them whole; the packed files travel inside the paks' parts."""
        ignored_files = [f for f in self.files if f.attr == "ign"]
        ignored_packed = {key(p.name): [f for f in p.files if f.attr == "ign"]
                          for p in self.paks if p.attr != "ign"}
        ignored_paks = [p for p in self.paks if p.attr == "ign"]
        carried_in = {name: archive for archive, entries in enumerate(self.entries) for name, _ in entries}
        self.entries = [[] for _ in self.version_desc.archives]
        for archive, name, data in self.ignored:
            self._carry(archive, name, data)

        self.files = []
        for name, data in self.state.files.items():
            self.files.append(ListFile(name, "add", crc32(data)))
            self._carry(carried_in.get(name, 0), name, data)
        self.files += [ListFile(name, "del") for name in self.deleted if name not in self.state.files]
        self.files += ignored_files

        archive_of = {key(p.name): p.archive for p in self.version_desc.paks}
        self.paks = []
        for pak_name in sorted(self.state.paks):
            pak = self.state.paks[pak_name]
            listed = ListPak(pak_name, "add")
            archive = archive_of.get(key(pak_name), 0)
            for number in pak.listed():
                files = pak.parts[number]
                for stored, data in files.items():
                    listed.files.append(ListFile(pak.install_name(stored), "add", crc32(data)))
                self._carry(archive, pak.part_file(number), zip_bytes(list(files.items())))
            listed.files += ignored_packed.get(key(pak_name), [])
            self.paks.append(listed)
        self.paks += ignored_paks

    def _archives(self):
        names = {key(UPDATE_LIST): self.version_desc.archives[0]}
        for archive, entries in zip(self.version_desc.archives, self.entries):
            if not entries and archive != self.version_desc.archives[0]:
                raise DescriptionError(f"{self.where}: archive {archive!r} would hold nothing")
            for name, _ in entries:
                if key(name) in names:
                    raise DescriptionError(f"{self.where}: {name!r} is carried twice")
                names[key(name)] = archive
        return [(name, entries) for name, entries in zip(self.version_desc.archives, self.entries)]
