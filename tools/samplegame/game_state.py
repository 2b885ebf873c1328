"""The installed game: plain files of the install folder and the game paks of
its folder "game", each pak split into numbered part files.

Packed files are named inside a pak relative to the pak's own folder;
lookups ignore case, as the engine's pak file system does.
"""

from description import DescriptionError

GAME_FOLDER = "game"
PART_LIMIT = 200 * 1024 * 1024
# Names the launcher owns or removes in the install folder.
RESERVED_FILES = ("resume.dat", "tavro2.exe", "tavro2.exe_")
RESERVED_FOLDERS = ("launcher/", "user/shaders/", "user(1)/shaders/", "user(2)/shaders/")


def key(name):
    return name.lower()


class Pak:
    """One game pak: part 0 is the pak's own file, part n its file
    base__n.suffix beside it."""

    def __init__(self, name):
        self.name = name
        self.parts = {}  # number -> {stored name: bytes}, in insertion order

    def copy(self):
        pak = Pak(self.name)
        pak.parts = {n: dict(files) for n, files in self.parts.items()}
        return pak

    @property
    def folder(self):
        """The pak's folder relative to the install folder."""
        head, _, _ = self.name.rpartition("/")
        return f"{GAME_FOLDER}/{head}" if head else GAME_FOLDER

    def part_file(self, number):
        """The part's path relative to the install folder."""
        head, slash, file_name = self.name.rpartition("/")
        if number != 0:
            stem, _, suffix = file_name.partition(".")
            file_name = f"{stem}__{number}.{suffix}"
        return f"{GAME_FOLDER}/{head}{slash}{file_name}"

    def stored_name(self, install_name):
        """The name inside the pak of the packed file install_name."""
        prefix = self.folder + "/"
        if not install_name.startswith(prefix) or len(install_name) == len(prefix):
            raise DescriptionError(
                f"packed file {install_name!r} does not lie in the folder {prefix!r} of pak {self.name!r}"
            )
        return install_name[len(prefix):]

    def install_name(self, stored):
        return f"{self.folder}/{stored}"

    def listed(self):
        """Part numbers in the order the patcher lists them: part 0 first,
        then the others by file name, ignoring case."""
        others = sorted(
            (n for n in self.parts if n != 0), key=lambda n: key(self.part_file(n).rsplit("/", 1)[-1])
        )
        return ([0] if 0 in self.parts else []) + others

    def holder(self, stored):
        """The first listed part holding stored, and its exact name there."""
        for number in self.listed():
            for name in self.parts[number]:
                if key(name) == key(stored):
                    return number, name
        return None, None

    def size(self):
        return sum(len(data) for files in self.parts.values() for data in files.values())

    def add(self, stored, data):
        """An added file goes to the first listed part with room; the part
        file of part 0 is created when it is missing."""
        if self.size() + len(data) >= PART_LIMIT:
            raise DescriptionError(f"pak {self.name!r} grows past the part size limit")
        self.parts.setdefault(0, {})[stored] = data

    def remove(self, stored):
        number, name = self.holder(stored)
        if number is None:
            return False
        del self.parts[number][name]
        return True

    def replace_in_place(self, stored, data):
        number, name = self.holder(stored)
        del self.parts[number][name]
        self.parts[number][stored] = data


class GameState:
    def __init__(self):
        self.files = {}  # install-relative path -> bytes
        self.paks = {}  # pak name relative to the game folder -> Pak

    def copy(self):
        state = GameState()
        state.files = dict(self.files)
        state.paks = {name: pak.copy() for name, pak in self.paks.items()}
        return state

    def has_file(self, name):
        return any(key(n) == key(name) for n in self.files)

    def pak(self, name):
        for pak_name, pak in self.paks.items():
            if key(pak_name) == key(name):
                return pak
        return None

    def packed_files(self):
        """(pak, part number, stored name, bytes) for every packed file."""
        for pak_name in sorted(self.paks):
            pak = self.paks[pak_name]
            for number in sorted(pak.parts):
                for stored, data in pak.parts[number].items():
                    yield pak, number, stored, data

    def check(self, version_text):
        """Refuses a state that an install folder cannot hold as described."""
        where = f"version {version_text}"
        paths = [(name, "file") for name in self.files]
        for pak in self.paks.values():
            numbers = sorted(pak.parts)
            if numbers != list(range(len(numbers))):
                raise DescriptionError(f"{where}: the parts of pak {pak.name!r} are not numbered 0, 1, ...")
            for number in numbers:
                if not pak.parts[number]:
                    raise DescriptionError(f"{where}: part {number} of pak {pak.name!r} is left empty")
                paths.append((pak.part_file(number), "pak part"))
        seen = {}
        for path, what in paths:
            lowered = key(path)
            if lowered in seen:
                raise DescriptionError(f"{where}: {path!r} is both a {what} and a {seen[lowered]}")
            seen[lowered] = what
            if lowered in RESERVED_FILES or lowered.startswith(RESERVED_FOLDERS):
                raise DescriptionError(f"{where}: {path!r} belongs to the launcher")
        for lowered in seen:
            parts = lowered.split("/")
            for depth in range(1, len(parts)):
                folder = "/".join(parts[:depth])
                if folder in seen:
                    raise DescriptionError(f"{where}: {folder!r} is a file and a folder")
        # The repair paks hold plain and packed files under their install names.
        install_names = {key(name) for name in self.files}
        for pak, _, stored, _ in self.packed_files():
            lowered = key(pak.install_name(stored))
            if lowered in install_names:
                raise DescriptionError(f"{where}: {pak.install_name(stored)!r} is held twice")
            install_names.add(lowered)
