#!/usr/bin/env python3
"""Builds the files of a local publisher for a sample game.

From a JSON description (sample.json beside this script by default) it
writes, below --out, everything that one HTTP server at --base-url serves to
the launcher: the launcher file list, the server list and the mini
downloader's program file in info/, the version list with every version
archive in version/, the check-file list with its repair paks in file/, and
in expected/ the game an install folder holds after a full installation of
the newest version, with expected/manifest.json listing every plain file and
every packed file with its CRC-32.
"""

import sys

sys.dont_write_bytecode = True  # keep the source folder clean

import argparse  # noqa: E402
import os  # noqa: E402

from description import DescriptionError, load_description  # noqa: E402
from elf_client import ClientProgram, read_program  # noqa: E402
from publisher import Publisher, write_outputs  # noqa: E402


def main(argv):
    parser = argparse.ArgumentParser(prog="make_sample_game", description=__doc__.splitlines()[0])
    parser.add_argument(
        "description",
        nargs="?",
        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.json"),
        help="the sample game's description (default: sample.json beside this script)",
    )
    parser.add_argument("--out", required=True, help="output folder, missing or empty")
    parser.add_argument(
        "--base-url",
        required=True,
        help="the URL the output folder is served at, e.g. http://127.0.0.1:8080/",
    )
    parser.add_argument(
        "--newest", metavar="VERSION", help="publish the versions up to VERSION only (a.b.c.d)"
    )
    parser.add_argument(
        "--client-program",
        metavar="FILE",
        help="the built sample client (tools/samplegame/client): every version gets a copy"
        " carrying its version (default: a small PE file with a version resource)",
    )
    parser.add_argument(
        "--mini-downloader",
        metavar="FILE",
        help="the program served as the mini downloader tavro2.exe (default: a small script)",
    )
    args = parser.parse_args(argv)
    try:
        description = load_description(args.description)
        client_image = ClientProgram(args.client_program).stamped if args.client_program else None
        mini = read_program(args.mini_downloader) if args.mini_downloader else None
        publisher = Publisher(description, args.base_url, args.newest, client_image, mini)
        outputs = publisher.build()
        write_outputs(outputs, args.out)
    except DescriptionError as error:
        print(f"make_sample_game: error: {error}", file=sys.stderr)
        return 2
    except OSError as error:
        print(f"make_sample_game: error: {error}", file=sys.stderr)
        return 1
    versions = ", ".join(v.text + (" (full)" if v.full else "") for v in publisher.versions)
    print(f"sample game written to {args.out}: versions {versions}; {len(outputs)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
