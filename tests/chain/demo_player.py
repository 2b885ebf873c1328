#!/usr/bin/env python3
"""The demo after the build (scripts/demo runs it): the sample game published
on 127.0.0.1, an empty game folder laid out from the player's build, and
"tavro2.exe" started there as a player starts it.

  demo_player.py --build-dir DIR --work DIR [--headless] [--screenshots DIR]

With a display the player is in charge: the demo waits until the programs of
the chain have ended, then prints its account. Headless (under an Xvfb of its
own) it plays the player: it photographs each window it passes, presses the
launcher's check button and then its start button once the game is ready,
and lets the client close by itself; then it runs the installer on a folder of
its own up to its game start, and at last stops the information server and
starts the launcher again, whose error is reported. It always ends every
process it started.
"""

import argparse
import os
import shutil
import signal
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True

from display import Xvfb  # noqa: E402
from gamefolder import CHECK_LIST, INSTALLER_START_BUTTON, INSTALLER_TITLE, LAUNCHER_TITLE, GameFolder  # noqa: E402
from localsite import LocalSite, Programs  # noqa: E402
from processes import ChainError, become_subreaper, descendants, end_descendants, reap, wait_for  # noqa: E402

CHAIN_PROGRAMS = ("tavro2.exe", "ovlauncher.exe", "ovinstaller.exe", "tavro2main.exe",
                  "OVRapsend.exe")
PLAYER_ARGUMENTS = ["-id", "demo_player"]
# A launcher file of the sample game that the demo serves slowly, so that the
# mini downloader's window stays long enough to be seen.
SLOW_FILE = "/info/launcher_bg.bmp"


def size_text(n):
    for unit in ("bytes", "KiB", "MiB", "GiB"):
        if n < 1024 or unit == "GiB":
            return f"{n} {unit}" if unit == "bytes" else f"{n:.1f} {unit}"
        n /= 1024.0


class Account:
    """What the publisher saw: the bytes the programs fetched by HTTP, and the
    version archives fetched by BitTorrent (from the seeder or the torrents'
    web seed)."""

    def __init__(self, site):
        self.site = site

    def _size(self, path, range_text):
        local = os.path.join(self.site.site, *path.lstrip("/").split("/"))
        try:
            size = os.path.getsize(local)
        except OSError:
            return 0
        if range_text.startswith("Range: bytes="):
            first, _, last = range_text[len("Range: bytes="):].partition("-")
            first = int(first or 0)
            last = int(last) if last else size - 1
            return max(0, min(last, size - 1) - first + 1)
        return size

    def summary(self, lines):
        """(bytes by HTTP, bytes of archives by BitTorrent, archive names) of
        the publisher's request log lines."""
        http, archives = 0, []
        for line in lines:
            request, _, range_text = line.partition("\t")
            parts = request.split()
            if len(parts) < 2 or parts[0] != "GET":
                continue
            path = parts[1].split("?")[0]
            if path.startswith("/version/") and path.endswith(".pak"):
                continue  # the web seed: part of the BitTorrent download
            http += self._size(path, range_text)
            if path.endswith(".ovt"):
                # A version archive's torrent: "<archive without .pak>.ovt".
                archives.append(path[len("/version/"):-len(".ovt")] + ".pak")
        torrent = sum(self._size("/version/" + name, "") for name in archives)
        return http, torrent, archives


def versions_of(site, archives):
    """The versions whose archives were fetched, in list order."""
    tree = ElementTree.parse(os.path.join(site.site, "version", "versionlist.xml"))
    versions = []
    for element in tree.getroot():
        if element.tag != "version":
            continue
        names = [f.get("name") for f in element]
        if names and all(n in archives for n in names):
            versions.append(element.get("value") + (" (full)" if element.get("full") == "1" else ""))
    return versions


def checked_files(site):
    tree = ElementTree.parse(os.path.join(site.site, "file", "filechk.xml"))
    return sum(1 for element in tree.getroot().iter() if element.get("crc"))


class Photographer:
    def __init__(self, game, folder):
        self.game = game
        self.folder = folder
        self.taken = []
        os.makedirs(folder, exist_ok=True)

    def take(self, window, name):
        path = os.path.join(self.folder, name + ".png")
        if window and self.game.screen.screenshot(window, path):
            self.taken.append(path)


def play(game, site, photos):
    """The player's part, headless."""
    mini = game.start_mini_downloader(PLAYER_ARGUMENTS)
    # The mini downloader's window: its files come slowly enough to be seen.
    window = wait_for(lambda: game.screen.windows_of(mini.pid), 30, 0.05)
    if window and wait_for(lambda: any(SLOW_FILE in line for line in site.requests()), 20):
        time.sleep(1.1)
        photos.take(window[0], "tavro2")
    site.clear_faults()
    launcher = game.launcher_window(90)
    time.sleep(1.5)
    photos.take(launcher, "ovlauncher-patching")
    game.wait_patch_run_end()
    time.sleep(1.0)
    photos.take(launcher, "ovlauncher-ready")
    game.mark_log()
    game.run_file_check(launcher)
    game.start_game(launcher)
    client = game.screen.wait_window("TAVRO 2 (sample game)", 20)
    time.sleep(0.5)
    photos.take(client, "tavro2main")


WORK_MARK = ".tavro2-demo"


def prepare_work_folder(work):
    """Empties the work folder of an earlier run; refuses any other folder
    that holds something."""
    if os.path.isdir(work) and os.listdir(work):
        if not os.path.exists(os.path.join(work, WORK_MARK)):
            raise ChainError(f"{work} holds files of something else; choose another DEMO_DIR")
        shutil.rmtree(work)
    os.makedirs(work, exist_ok=True)
    open(os.path.join(work, WORK_MARK), "w").close()


def play_installer(game, photos):
    """The installer on an empty folder of its own, as a setup program starts
    it: install, then its own game start button."""
    game.start_installer()
    window = game.screen.wait_window(INSTALLER_TITLE, 90)
    if not window:
        raise ChainError(f"no installer window\n{game.programs_log()}")
    time.sleep(1.5)
    photos.take(window, "ovinstaller-patching")
    game.wait_patch_run_end()
    time.sleep(1.0)
    photos.take(window, "ovinstaller-ready")
    game.start_game(window, button=INSTALLER_START_BUTTON)
    game.wait_gone("ovinstaller.exe")
    game.wait_gone("tavro2main.exe", 30)


def play_error(game, site, photos):
    """The information server stops; the launcher's error box, and the report
    that the report sender sends for it."""
    reports = len(site.reports_received())
    site.stop_information_server()
    game.start_launcher(PLAYER_ARGUMENTS)
    game.launcher_window()
    if not wait_for(lambda: len(site.reports_received()) > reports, 60, 0.1):
        raise ChainError(f"no report arrived\n{game.worker_log_tail()}")
    box = wait_for(lambda: [w for w in game.windows_of_launcher()
                            if game.screen.title(w) != LAUNCHER_TITLE], 30, 0.1)
    if not box:
        raise ChainError("the launcher shows no error box")
    time.sleep(0.5)
    photos.take(box[0], "ovlauncher-error")
    game.screen.key(box[0], "Return")
    game.wait_gone("ovlauncher.exe")
    site.clear_faults()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--headless", action="store_true")
    parser.add_argument("--screenshots")
    args = parser.parse_args(argv)
    work = os.path.abspath(args.work)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(130))
    become_subreaper()
    began = time.monotonic()
    xvfb = site = setup = None
    installer_mark = error_mark = None
    checked = {}  # game folder -> whether its file check ran
    status = 1
    try:
        prepare_work_folder(work)
        if args.headless:
            xvfb = Xvfb()
            display = xvfb.display
        else:
            display = os.environ["DISPLAY"]
        print("demo: publishing the sample game on 127.0.0.1", flush=True)
        site = LocalSite(Programs(args.build_dir), os.path.join(work, "publisher"))
        print(f"demo: {site.generated}", flush=True)
        print(f"demo: publisher {site.base_url}, report service {site.report_url}", flush=True)
        if args.headless:
            # The mini downloader's larger file comes slowly enough to be seen.
            site.set_faults([f"{SLOW_FILE} stall-after=2048 stall-ms=1500"])
        game = GameFolder(args.build_dir, work, site, display,
                          client_quit_ms=2500 if args.headless else None)
        print(f"demo: game folder {game.folder}; starting tavro2.exe", flush=True)
        if args.headless:
            photos = Photographer(game, args.screenshots or os.path.join(work, "screenshots"))
            play(game, site, photos)
            game.wait_gone("ovlauncher.exe")
            game.wait_gone("tavro2main.exe", 30)
            checked[game] = CHECK_LIST in game.worker_log()
            installer_mark = len(site.requests())
            print("demo: the installer on an empty folder of its own", flush=True)
            setup = GameFolder(args.build_dir, os.path.join(work, "installer"), site, display,
                               client_quit_ms=2500)
            photos.game = setup
            play_installer(setup, photos)
            checked[setup] = CHECK_LIST in setup.worker_log()
            print("demo: the information server stops; the launcher starts again", flush=True)
            photos.game = game
            error_mark = len(site.requests())
            play_error(game, site, photos)
        else:
            photos = None
            game.start_mini_downloader(PLAYER_ARGUMENTS)
            print("demo: the windows are yours; the demo ends when the game client and the"
                  " launcher have closed", flush=True)

            def chain_ended():
                return game.started[-1].poll() is not None and not any(
                    game.running(name) for name in CHAIN_PROGRAMS)

            wait_for(chain_ended, 24 * 3600, 0.5)
        # The report sender may still be at work for the last report.
        wait_for(lambda: not game.running("OVRapsend.exe"), 30, 0.1)

        requests = site.requests()
        phases = [("launcher", game, requests[:installer_mark])]
        if setup:
            phases.append(("installer", setup, requests[installer_mark:error_mark]))
        print("\n=== account ===")
        failed = False
        for name, folder, lines in phases:
            http, torrent, archives = Account(site).summary(lines)
            differences = folder.compare(site.expected)
            failed = failed or bool(differences)
            check_ran = checked.get(folder, CHECK_LIST in folder.worker_log())
            print(f"{name}:")
            print(f"  versions installed : {', '.join(versions_of(site, archives)) or 'none'}")
            print(f"  game folder        : {folder.folder} "
                  f"{'matches' if not differences else 'DIFFERS from'} the publisher's newest game")
            print(f"  by HTTP            : {size_text(http)} (lists, launcher files, torrent files)")
            print(f"  by BitTorrent      : {size_text(torrent)} ({len(archives)} version archives)")
            print(f"  files checked      : {checked_files(site) if check_ran else 0}")
            if differences:
                print(differences)
        print(f"reports received     : {len(site.reports_received())}")
        if photos:
            print(f"screenshots          : {os.path.dirname(photos.taken[0]) if photos.taken else '-'}"
                  f" ({', '.join(os.path.basename(p) for p in photos.taken)})")
        print(f"time taken           : {time.monotonic() - began:.1f} s")
        status = 1 if failed else 0
    except ChainError as error:
        print(f"demo: {error}", file=sys.stderr)
    finally:
        if site:
            site.stop()
        left = end_descendants(keep=[xvfb.process.pid] if xvfb else [])
        if xvfb:
            xvfb.stop()
        reap()
        if left:
            print(f"demo: ended {', '.join(left)}", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
