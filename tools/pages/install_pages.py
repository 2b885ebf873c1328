#!/usr/bin/env python3
"""Copies the launcher's advertising page and the installer page into a folder
that tools/publisher serves:

  ROOT/ad/event.html                                  advertising page base URL
                                                      = <publisher>/ad/event.html
  ROOT/tavro2/launcher/downloader/downloader.html     installer page base URL
                                                      = <publisher> (no final "/")

usage: install_pages.py ROOT
"""

import os
import shutil
import sys

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")


def install(root):
    for folder, _, files in os.walk(SITE):
        target = os.path.join(root, os.path.relpath(folder, SITE))
        os.makedirs(target, exist_ok=True)
        for name in files:
            shutil.copyfile(os.path.join(folder, name), os.path.join(target, name))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    install(sys.argv[1])
