"""Everything the local publisher serves for a sample game, and the game an
install folder must hold after a full installation.

Layout of the output folder (one HTTP server serves it at the base URL):
  info/      minilauncher.lst, serverlist.xml, tavro2.exe_ and the launcher files
  version/   versionlist.xml and the version archives
  file/      filechk.xml and the repair paks
  expected/  the installed game of the newest version, with manifest.json
"""

import fnmatch
import json
import os
from urllib.parse import urlsplit

import lists
from content import file_bytes
from description import DescriptionError, version_number
from game_state import GameState, key
from version_step import UPDATE_LIST, StepBuilder, crc32
from zips import zip_bytes

MINI_DOWNLOADER = "tavro2.exe"
INFO_LISTS = ("minilauncher.lst", "serverlist.xml", MINI_DOWNLOADER + "_")
CHECK_LIST = "filechk.xml"
MANIFEST = "manifest.json"


def parse_base_url(text):
    """The base URL with its final "/" and the port the lists name."""
    parts = urlsplit(text)
    if parts.scheme != "http" or not parts.hostname:
        raise DescriptionError(f"base URL {text!r} must be an http URL with a host")
    if parts.query or parts.fragment or parts.username or parts.password:
        raise DescriptionError(f"base URL {text!r} must not carry a query, fragment or user")
    try:
        port = parts.port or 80
    except ValueError as error:
        raise DescriptionError(f"base URL {text!r}: {error}") from error
    return (text if text.endswith("/") else text + "/"), port


def mini_downloader_bytes(version_text):
    """The mini downloader's program file: a small script that names its
    version."""
    return (
        "#!/bin/sh\n"
        f"# tavro2 mini downloader {version_text} (sample game)\n"
        'echo "tavro2 sample mini downloader"\n'
        "exit 0\n"
    ).encode("ascii")


class Publisher:
    def __init__(self, description, base_url, newest=None, client_image=None, mini_downloader=None):
        """client_image: version (a, b, c, d) -> the client's bytes (default:
        a PE file with a version resource); mini_downloader: the bytes served
        as the mini downloader (default: a small script naming its version)."""
        self.description = description
        self.client_image = client_image
        self.mini_downloader = mini_downloader
        self.base_url, self.port = parse_base_url(base_url)
        self.versions = self._published_versions(newest)
        self.outputs = {}  # path relative to the output folder -> bytes

    def _published_versions(self, newest):
        versions = self.description.all_versions()
        if newest is None:
            return versions
        number = version_number(newest)
        kept = [v for v in versions if v.number <= number]
        if not kept or kept[-1].number != number:
            raise DescriptionError(f"version {newest} is not described")
        return kept

    def build(self):
        state = GameState()
        steps = []
        for version_desc in self.versions:
            step = StepBuilder(self.description, version_desc, state, self.client_image).build()
            steps.append(step)
            state = step.state
        self._version_folder(steps)
        self._info_folder()
        self._file_folder(state)
        self._expected_folder(state, steps[-1].version_desc)
        return self.outputs

    def _put(self, path, data):
        if path in self.outputs:
            raise DescriptionError(f"{path!r} would be written twice")
        self.outputs[path] = data

    def _version_folder(self, steps):
        listed = []
        for step in steps:
            files = []
            for index, (name, entries) in enumerate(step.archives):
                if index == 0:
                    entries = [(UPDATE_LIST, lists.update_list(step.files, step.paks))] + entries
                data = zip_bytes(entries)
                self._put(f"version/{name}", data)
                files.append((name, crc32(data)))
            listed.append((step.version_desc.text, step.version_desc.full, files))
        self._put("version/versionlist.xml", lists.version_list(listed[0], listed[1:]))

    def _info_folder(self):
        entries = []
        served = set(key(name) for name in INFO_LISTS)
        for launcher_file in self.description.launcher_files:
            if key(launcher_file.name.rsplit("/", 1)[-1]) == MINI_DOWNLOADER:
                raise DescriptionError(
                    f"launcher file {launcher_file.name!r}: the mini downloader is made by the generator"
                )
            data = file_bytes(self.description.seed, "launcher", launcher_file.name, launcher_file.size)
            # The information server serves a file under its bare name, and a
            # program file with "_" appended.
            served_name = launcher_file.name.rsplit("/", 1)[-1]
            if fnmatch.fnmatchcase(launcher_file.name, "*.exe"):
                served_name += "_"
            if key(served_name) in served:
                raise DescriptionError(f"launcher file {launcher_file.name!r} is served under a name in use")
            served.add(key(served_name))
            self._put(f"info/{served_name}", data)
            entries.append((launcher_file.name, crc32(data)))
        mini = self.mini_downloader
        if mini is None:
            mini = mini_downloader_bytes(self.description.mini_downloader_version)
        self._put(f"info/{MINI_DOWNLOADER}_", mini)
        entries.append((MINI_DOWNLOADER, crc32(mini)))
        self._put("info/minilauncher.lst", lists.launcher_file_list(entries))
        self._put(
            "info/serverlist.xml",
            lists.server_list(self.base_url + "version/", self.base_url + "file/", self.port),
        )

    def _repair_pak(self, name):
        for rule in self.description.repair_rules:
            if name.startswith(rule.prefix):
                return rule.pak
        raise AssertionError("the last rule takes every name")

    def _file_folder(self, state):
        repair = {}  # repair pak -> [(install-relative name, bytes)]

        def entry(name, data):
            pak = self._repair_pak(name)
            repair.setdefault(pak, []).append((name, data))
            return (name, pak, crc32(data))

        files = [entry(name, state.files[name]) for name in sorted(state.files)]
        paks = []
        for pak_name in sorted(state.paks):
            pak = state.paks[pak_name]
            packed = [
                entry(pak.install_name(stored), data)
                for number in pak.listed()
                for stored, data in pak.parts[number].items()
            ]
            paks.append((pak_name, packed))
        for pak, entries in sorted(repair.items()):
            if key(pak) == key(CHECK_LIST):
                raise DescriptionError(f"repair pak {pak!r} is named like the check-file list")
            self._put(f"file/{pak}", zip_bytes(entries))
        self._put(f"file/{CHECK_LIST}", lists.check_file_list(files, paks))

    def _expected_folder(self, state, newest):
        manifest = {
            "version": newest.text,
            "version_number": newest.number,
            "files": [],
            "paks": [],
            "packed": [],
        }
        for name in sorted(state.files):
            data = state.files[name]
            self._put(f"expected/{name}", data)
            manifest["files"].append({"path": name, "size": len(data), "crc": crc32(data)})
        for pak_name in sorted(state.paks):
            pak = state.paks[pak_name]
            parts = []
            for number in pak.listed():
                part = pak.part_file(number)
                parts.append(part)
                self._put(f"expected/{part}", zip_bytes(list(pak.parts[number].items())))
                for stored, data in pak.parts[number].items():
                    manifest["packed"].append(
                        {
                            "pak": pak_name,
                            "part": part,
                            "name": stored,
                            "path": pak.install_name(stored),
                            "size": len(data),
                            "crc": crc32(data),
                        }
                    )
            manifest["paks"].append({"name": pak_name, "parts": parts})
        self._put(f"expected/{MANIFEST}", (json.dumps(manifest, indent=2) + "\n").encode("utf-8"))


def write_outputs(outputs, out_folder):
    """Writes the outputs below out_folder, which must be missing or empty."""
    if os.path.exists(out_folder):
        if not os.path.isdir(out_folder) or os.listdir(out_folder):
            raise DescriptionError(f"{out_folder} exists and is not an empty folder")
    for path in sorted(outputs):
        target = os.path.join(out_folder, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as stream:
            data = outputs[path]
            if hasattr(data, "write_to"):
                data.write_to(stream)
            else:
                stream.write(data)
