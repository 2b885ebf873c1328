"""A laid-out game folder and the player in front of it: starts "tavro2.exe"
(or the launcher with the token, as the mini downloader does), finds the
windows of the chain, presses the launcher's buttons and reads what the
programs left behind.
"""

import json
import os
import subprocess
import sys
import time

from display import Screen
from processes import ChainError, descendants, program_name, reap, wait_for

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COMPARE = os.path.join(SOURCE, "tests", "e2e", "compare_install.py")
LAYOUT = os.path.join(SOURCE, "scripts", "layout")

LAUNCHER_TITLE = "TAVRO 2 Launcher"
INSTALLER_TITLE = "TAVRO 2 Installer"
CLIENT_TITLE = "TAVRO 2 (sample game)"
# The launcher's buttons, in window coordinates (centres of bt_start and of
# bt_filecheck after the window has rearranged its bottom bar).
START_BUTTON = (709, 484)
CHECK_BUTTON = (630, 541)
# The installer's game start button (bt_start), in window coordinates.
INSTALLER_START_BUTTON = (609, 530)
# What the worker writes to "ovlauncher.log" when a patch run has ended.
PATCH_RUN_END = "[DoPostPatch]"
CHECK_LIST = "filechk.xml"


class GameFolder:
    """work/game laid out from build_dir, with the player's own config and
    runtime folders under work/."""

    def __init__(self, build_dir, work, site, display, token="Tv2Run", client_quit_ms=None):
        self.work = os.path.abspath(work)
        self.folder = os.path.join(self.work, "game")
        self.site = site
        self.screen = Screen(display)
        self.token = token
        self.client_record = os.path.join(self.work, "client.json")
        os.makedirs(self.folder, exist_ok=True)
        laid = subprocess.run([LAYOUT, build_dir, self.folder], capture_output=True, text=True)
        if laid.returncode != 0:
            raise ChainError(f"scripts/layout failed: {laid.stderr}")
        env = dict(os.environ)
        env.update(site.environment())
        env.update({
            "DISPLAY": display,
            "TAVRO_LAUNCH_TOKEN": token,
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.work, "run"),
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "TAVRO_SAMPLE_CLIENT_RECORD": self.client_record,
        })
        env.pop("QT_QPA_PLATFORM", None)  # real windows on the X display
        if client_quit_ms is not None:
            env["TAVRO_SAMPLE_CLIENT_QUIT_MS"] = str(client_quit_ms)
        for name in ("config", "run"):
            os.makedirs(os.path.join(self.work, name), mode=0o700, exist_ok=True)
        self.env = env
        self.started = []
        self.log_before = ""  # the worker log when the last program was started
        self.log_before_check = ""  # ... when the check button was about to be pressed

    # --- starting ---------------------------------------------------------

    def _start(self, program, arguments):
        if os.path.exists(self.client_record):
            os.remove(self.client_record)
        self.log_before = self.worker_log()
        with open(os.path.join(self.work, "programs.log"), "ab") as output:
            process = subprocess.Popen(
                [os.path.join(self.folder, program), *arguments], cwd=self.folder, env=self.env,
                stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
        self.started.append(process)
        return process

    def start_mini_downloader(self, arguments=()):
        """Starts "tavro2.exe" as the player does."""
        return self._start("tavro2.exe", list(arguments))

    def start_launcher(self, arguments=()):
        """Starts "ovlauncher.exe" with the token, as the mini downloader does."""
        return self._start("ovlauncher.exe", [self.token, *arguments])

    def start_installer(self, arguments=()):
        """Starts "ovinstaller.exe" with the token: it installs into its own folder."""
        return self._start("ovinstaller.exe", [self.token, *arguments])

    # --- the running programs ----------------------------------------------

    def running(self, name):
        """Process ids of the named program among our descendants."""
        reap()
        return [pid for pid in descendants() if program_name(pid) == name]

    def windows_of_launcher(self):
        return [w for pid in self.running("ovlauncher.exe") for w in self.screen.windows_of(pid)]

    def launcher_window(self, timeout=60):
        window = self.screen.wait_window(LAUNCHER_TITLE, timeout)
        if not window:
            raise ChainError(f"no launcher window after {timeout} s\n{self.programs_log()}")
        return window

    def wait_patch_run_end(self, timeout=90):
        """Waits until the worker has finished its patch run (the game is
        ready, or an error is on its way)."""
        if not wait_for(lambda: PATCH_RUN_END in self.worker_log_since(self.log_before),
                        timeout, 0.2):
            raise ChainError(f"the patch run did not end in {timeout} s\n{self.worker_log_tail()}")

    def press_until(self, window, button, done, timeout=60, what="the button"):
        """Clicks the button every half second until done() holds. A click on
        a disabled button does nothing, so this presses it once it is enabled."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if done():
                return
            self.screen.click(window, *button)
            if wait_for(done, 0.5, 0.05):
                return
        raise ChainError(f"{what} had no effect in {timeout} s\n{self.worker_log_tail()}")

    def start_game(self, window, timeout=60, button=START_BUTTON):
        """Presses the start button until the client runs; returns its record."""
        self.press_until(window, button, lambda: os.path.exists(self.client_record),
                         timeout, "the start button")
        with open(self.client_record, encoding="utf-8") as stream:
            return json.load(stream)

    def run_file_check(self, window, timeout=60):
        """Presses the check button until the worker fetches the check list."""
        self.press_until(window, CHECK_BUTTON,
                         lambda: CHECK_LIST in self.worker_log_since(self.log_before_check),
                         timeout, "the check button")

    def mark_log(self):
        self.log_before_check = self.worker_log()

    # --- what the programs left ---------------------------------------------

    def worker_log(self):
        try:
            with open(os.path.join(self.folder, "ovlauncher.log"), encoding="utf-8",
                      errors="replace") as stream:
                return stream.read()
        except FileNotFoundError:
            return ""

    def worker_log_since(self, before):
        """What the worker log gained after `before`; all of it when it was
        written anew since."""
        log = self.worker_log()
        return log[len(before):] if log.startswith(before) else log

    def worker_log_tail(self):
        return "--- ovlauncher.log (end) ---\n" + self.worker_log()[-3000:]

    def programs_log(self):
        try:
            with open(os.path.join(self.work, "programs.log"), encoding="utf-8",
                      errors="replace") as stream:
                return "--- programs' output (end) ---\n" + stream.read()[-3000:]
        except FileNotFoundError:
            return ""

    def compare(self, expected):
        """The differences from the publisher's expected folder ("" when none)."""
        done = subprocess.run([sys.executable, COMPARE, expected, self.folder],
                              capture_output=True, text=True)
        return "" if done.returncode == 0 else done.stdout + done.stderr

    def wait_gone(self, name, timeout=60):
        if not wait_for(lambda: not self.running(name), timeout, 0.1):
            raise ChainError(f"{name} still runs after {timeout} s")
