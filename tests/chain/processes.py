"""Child processes of the chain test and the demo.

The programs of the chain start each other detached (the mini downloader the
launcher, the launcher the game client and the report sender), so the caller
makes itself a child subreaper: every process below it comes back to it when
its parent ends, and `end_descendants` can end whatever is left.
"""

import ctypes
import os
import queue
import signal
import subprocess
import threading
import time

PR_SET_CHILD_SUBREAPER = 36


class ChainError(Exception):
    """A step of the chain that did not happen, with what the programs said."""


def become_subreaper():
    """Orphaned descendants are re-parented to this process (Linux)."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER) failed")


def _children_of(pid):
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stream:
                stat = stream.read()
        except OSError:
            continue
        # "pid (name) state ppid ...": the name may hold blanks and brackets.
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == pid and fields[0] != "Z":
            children.append(int(entry))
    return children


def descendants(pid=None):
    """Every live process below pid (default: this one)."""
    found, todo = [], [pid or os.getpid()]
    while todo:
        for child in _children_of(todo.pop()):
            found.append(child)
            todo.append(child)
    return found


def program_name(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as stream:
            return os.path.basename(stream.read().split(b"\0")[0].decode(errors="replace"))
    except OSError:
        return "?"


def reap():
    """Collects the exit status of ended children (the subreaper's duty)."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_descendants(grace=5.0, keep=()):
    """SIGTERM to every process below this one (but those in keep), SIGKILL
    after `grace` seconds to what is left. Returns the names of those that had
    to be ended."""

    def below():
        return [pid for pid in descendants() if pid not in keep]

    left = below()
    names = [program_name(pid) for pid in left]
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        for pid in left:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline:
            reap()
            left = below()
            if not left:
                return names
            time.sleep(0.05)
    return names


def wait_for(condition, timeout, step=0.05):
    """Polls condition() until it gives a true value or timeout seconds pass;
    returns that value, or None."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


class Child:
    """A program whose standard output is read line by line; its standard
    error goes to work/<name>.log."""

    def __init__(self, command, name, work, env=None, cwd=None):
        self.name = name
        self.log_path = os.path.join(work, name + ".log")
        self._log = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            command, stdout=subprocess.PIPE, stderr=self._log, stdin=subprocess.DEVNULL,
            env=env, cwd=cwd)
        self._lines = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.process.stdout:
            self._lines.put(raw.decode("utf-8", errors="replace"))
        self._lines.put(None)

    def read_line(self, timeout):
        """The next line of output, or None at its end or after timeout seconds."""
        try:
            return self._lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def tail(self):
        try:
            with open(self.log_path, "rb") as stream:
                return stream.read()[-2000:].decode("utf-8", errors="replace")
        except OSError:
            return ""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()
