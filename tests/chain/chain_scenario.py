#!/usr/bin/env python3
"""The whole chain on a laid-out game folder, step by step, on the X display
of $DISPLAY (the chain test runs it under Xvfb):

1. install: "tavro2.exe" brings the launcher's files up to date and starts
   "ovlauncher.exe" with the token; the launcher installs the sample game
   (published up to 1.0.0.3) from nothing; the start button starts the client
   with the expected arguments and version.
2. update: the publisher adds 1.0.0.4 and a launcher file has changed in the
   folder; the same start brings the file back and updates incrementally.
3. repair: a file packed in an installed pak is damaged; the check button
   repairs it.
4. report: the information server stops; the launcher's error reaches the
   report service through "ovtools/OVRapsend.exe", and OK on its error box
   ends the launcher. The launcher is started with the token as the mini
   downloader starts it: with its list gone the mini downloader itself stops
   at its own error box, and it sends no reports.

The game folder is compared with the publisher's expected folder after each
step. usage: chain_scenario.py BUILD_DIR WORK_FOLDER. Exit code 0 when every
check holds; each failure is printed.
"""

import os
import signal
import sys
import time
import zipfile

sys.dont_write_bytecode = True

from gamefolder import LAUNCHER_TITLE, GameFolder  # noqa: E402
from localsite import LocalSite, Programs  # noqa: E402
from processes import ChainError, become_subreaper, end_descendants, wait_for  # noqa: E402

PLAYER_ARGUMENTS = ["-id", "chain_player", "-key", "여름"]


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, what, have, want):
        if have != want:
            self.fail(f"{what}: got {have!r}, want {want!r}")

    def true(self, what, condition, detail=""):
        if not condition:
            self.fail(f"{what}{': ' + detail if detail else ''}")

    def fail(self, text):
        print("FAILED: " + text, flush=True)
        self.failures.append(text)


_START = time.monotonic()


def step(text):
    """Announces a step with the seconds since the scenario began."""
    print(f"step {text} ({time.monotonic() - _START:.0f} s)", flush=True)


def read(path):
    with open(path, "rb") as stream:
        return stream.read()


def damage_packed_file(pak, name):
    """Rewrites the pak with the bytes of one packed file changed (same size):
    the archive stays readable, the file's CRC no longer matches the list."""
    with zipfile.ZipFile(pak) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(pak + ".damaged", "w") as archive:
        for info, data in entries:
            if info.filename == name:
                data = bytes(b ^ 0x5A for b in data[:64]) + data[64:]
            archive.writestr(info, data)
    os.replace(pak + ".damaged", pak)


def launcher_arguments(game):
    """The argument vectors of the running launchers."""
    found = []
    for pid in game.running("ovlauncher.exe"):
        with open(f"/proc/{pid}/cmdline", "rb") as stream:
            found.append([a.decode() for a in stream.read().split(b"\0")[1:-1]])
    return found


def play_to_client(game, checks, step):
    """tavro2.exe, the launcher's patch run and the start button; the folder is
    compared right after the patch run, before the client starts."""
    window = game.launcher_window()
    arguments = launcher_arguments(game)
    checks.equal(f"{step}: the launcher's arguments", arguments,
                 [[game.token, *PLAYER_ARGUMENTS]])
    game.wait_patch_run_end()
    return window


def end_client(game):
    game.wait_gone("ovlauncher.exe")
    end_descendants_named(game, "tavro2main.exe")


def end_descendants_named(game, name):
    for pid in game.running(name):
        os.kill(pid, 15)
    game.wait_gone(name, 20)


def main(build_dir, work):
    # A test time-out ends the scenario with SIGTERM: end the programs first.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    become_subreaper()
    checks = Checks()
    site = None
    try:
        site = LocalSite(Programs(build_dir), os.path.join(work, "publisher"), newest="1.0.0.3")
        game = GameFolder(build_dir, work, site, os.environ["DISPLAY"])

        # 1. Installation from nothing through the whole chain.
        step("1: install")
        game.start_mini_downloader(PLAYER_ARGUMENTS)
        window = play_to_client(game, checks, "install")
        for name, served in (("ovlauncher.ini", "ovlauncher.ini"),
                             ("skin/launcher_bg.bmp", "launcher_bg.bmp")):
            path = os.path.join(game.folder, name)
            checks.true(f"install: the launcher file {name} is up to date",
                        os.path.isfile(path) and read(path) == read(
                            os.path.join(site.site, "info", served)))
        differences = game.compare(site.expected)
        checks.equal("install: differences from the expected game", differences, "")
        record = game.start_game(window)
        checks.equal("install: client version", record["version"], "1.0.0.3")
        checks.equal("install: client arguments", record["arguments"],
                     [game.token, *PLAYER_ARGUMENTS, "ovts"])
        checks.equal("install: client folder", record["folder"], game.folder)
        end_client(game)
        checks.true("install: the launcher's work folder is removed at game start",
                    not os.path.exists(os.path.join(game.folder, "launcher")))

        # 2. The publisher adds a version; the same start updates.
        step("2: update")
        requests_before = len(site.requests())
        site.publish_all_versions()
        # A launcher file changed since: the mini downloader puts it right again.
        launcher_ini = os.path.join(game.folder, "ovlauncher.ini")
        with open(launcher_ini, "wb") as stream:
            stream.write(b"changed by the player\n")
        game.start_mini_downloader(PLAYER_ARGUMENTS)
        window = play_to_client(game, checks, "update")
        checks.true("update: the changed launcher file is fetched again",
                    read(launcher_ini) == read(os.path.join(site.site, "info", "ovlauncher.ini")))
        checks.equal("update: differences from the expected game",
                     game.compare(site.expected), "")
        torrents = sorted({line.split()[1] for line in site.requests()[requests_before:]
                           if line.split()[1].endswith(".ovt")})
        checks.equal("update: torrents fetched (incremental)", torrents,
                     ["/version/v1.0.0.4.ovt"])
        record = game.start_game(window)
        checks.equal("update: client version", record["version"], "1.0.0.4")
        end_client(game)

        # 3. A damaged pak: the patch run leaves it, the check button repairs it.
        step("3: repair")
        damage_packed_file(os.path.join(game.folder, "game", "Objects.pak"), "objects/house.cgf")
        game.start_mini_downloader(PLAYER_ARGUMENTS)
        window = play_to_client(game, checks, "repair")
        checks.true("repair: the damage is there before the check",
                    game.compare(site.expected) != "")
        game.mark_log()
        game.run_file_check(window)
        record = game.start_game(window)  # enabled again once the check is done
        checks.equal("repair: differences after the check", game.compare(site.expected), "")
        checks.equal("repair: client version", record["version"], "1.0.0.4")
        end_client(game)

        # 4. The information server stops: the launcher's error is reported.
        step("4: report")
        reports_before = len(site.reports_received())
        site.stop_information_server()
        game.start_launcher(PLAYER_ARGUMENTS)
        game.launcher_window()
        reports = wait_for(lambda: site.reports_received()[reports_before:], 90, 0.2)
        checks.true("report: the error reached the report service", reports)
        if reports:
            body = read(reports[0])
            for part in (b"<ns1:SaveRptLog>", b"[Error]", b"/info/minilauncher.lst",
                         b"<ns1:comment>[LAUNCHER]</ns1:comment>"):
                checks.true(f"report: the report holds {part.decode()}", part in body,
                            body[-600:].decode(errors="replace"))
        checks.equal("report: the game is left as it was", game.compare(site.expected), "")
        # The error box: its OK closes the launcher.
        box = wait_for(lambda: [w for w in game.windows_of_launcher()
                                if game.screen.title(w) != LAUNCHER_TITLE], 30, 0.2)
        checks.true("report: the launcher shows its error box", box)
        if box:
            game.screen.key(box[0], "Return")
            checks.true("report: OK on the error box ends the launcher",
                        wait_for(lambda: not game.running("ovlauncher.exe"), 30, 0.1))
    except ChainError as error:
        checks.fail(str(error))
    finally:
        if site:
            site.stop()
        left = end_descendants()
    if left:
        print(f"ended at the end: {', '.join(left)}", flush=True)
    print(f"chain: {len(checks.failures)} failure(s) in {time.monotonic() - _START:.0f} s",
          flush=True)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
