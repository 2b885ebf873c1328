"""The X display of the chain: an Xvfb server when there is none, windows found
and clicked with xdotool (real pointer events through XTEST), and screenshots
taken with xwd and written as PNG files.
"""

import os
import struct
import subprocess
import zlib

from processes import ChainError, wait_for


class Xvfb:
    """A virtual screen of its own; `display` is its name (":N")."""

    def __init__(self, size="1280x800x24"):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as stream:
            number = stream.readline().strip()
        if not number:
            self.process.kill()
            raise ChainError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


def _xdotool(*arguments, env=None):
    done = subprocess.run(["xdotool", *arguments], capture_output=True, text=True, env=env)
    return done.stdout.split() if done.returncode == 0 else []


class Screen:
    """Windows on one display, found by title."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def windows(self, title):
        """The visible windows whose title is exactly `title`."""
        pattern = "^" + "".join("\\" + c if not c.isalnum() else c for c in title) + "$"
        return _xdotool("search", "--onlyvisible", "--name", pattern, env=self.env)

    def windows_of(self, pid):
        """The visible windows of process pid."""
        return _xdotool("search", "--onlyvisible", "--pid", str(pid), env=self.env)

    def wait_window(self, title, timeout):
        found = wait_for(lambda: self.windows(title), timeout, step=0.1)
        return found[0] if found else None

    def click(self, window, x, y):
        """A left click at (x, y) in the window's coordinates."""
        _xdotool("mousemove", "--window", window, str(x), str(y), "click", "1", env=self.env)

    def key(self, window, name):
        """Focuses the window and presses a key (real key events through XTEST)."""
        _xdotool("windowfocus", "--sync", window, env=self.env)
        _xdotool("key", name, env=self.env)

    def title(self, window):
        done = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                              text=True, env=self.env)
        return done.stdout.rstrip("\n")

    def screenshot(self, window, path):
        """Writes the window's picture to path (PNG); False when it is gone."""
        done = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True,
                              env=self.env)
        if done.returncode != 0 or not done.stdout:
            return False
        write_png(path, *xwd_pixels(done.stdout))
        return True


def xwd_pixels(data):
    """(width, height, rows of RGB bytes) of a 24/32-bit TrueColor XWD dump."""
    header = struct.unpack_from(">25I", data, 0)
    header_size, _, pixmap_format, _, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask = header[14:17]
    colours = header[19]
    if pixmap_format != 2 or bits_per_pixel != 32:
        raise ValueError("only 32-bit ZPixmap window dumps are supported")
    at = header_size + 12 * colours
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = struct.unpack_from(f"{order}{width}I", data, at + y * bytes_per_line)
        row = bytearray(3 * width)
        for x, pixel in enumerate(line):
            row[3 * x] = pixel >> shifts[0] & 0xFF
            row[3 * x + 1] = pixel >> shifts[1] & 0xFF
            row[3 * x + 2] = pixel >> shifts[2] & 0xFF
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".new", "wb") as stream:
        stream.write(png)
    os.replace(path + ".new", path)
