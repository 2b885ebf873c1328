"""The local publisher of the chain: the sample game served over HTTP with its
pages, seeded by BitTorrent, and the report service, all on 127.0.0.1.

Used by the chain test and by scripts/demo. Every process started here is a
child of the caller; `stop()` ends them all.
"""

import os
import shutil
import subprocess
import sys

from processes import ChainError, Child

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(SOURCE, "tools", "samplegame", "make_sample_game.py")
PAGES = os.path.join(SOURCE, "tools", "pages", "install_pages.py")


class Programs:
    """Where one build keeps the programs the chain needs."""

    def __init__(self, build_dir):
        self.build_dir = os.path.abspath(build_dir)
        self.publisher = self._find("tools/publisher/publisher")
        self.seeder = self._find("tools/seeder/seeder")
        self.report_service = self._find("tests/rapsend/service/rapsend_report_service")
        self.client = self._find("tools/samplegame/client/tavro2main.exe")
        self.mini_downloader = self._find("fetchlet/tavro2.exe", "tavro2.exe")

    def _find(self, *candidates):
        for relative in candidates:
            path = os.path.join(self.build_dir, relative)
            if os.path.isfile(path):
                return path
        raise ChainError(f"{candidates[0]} is missing in {self.build_dir}: build it first")


class LocalSite:
    """The sample game published at http://127.0.0.1:PORT/ (site folder
    `work/site`), its seeder and the report service (recording to
    `work/reports`)."""

    def __init__(self, programs, work, newest=None, port=0, report_port=0):
        self.programs = programs
        self.work = os.path.abspath(work)
        self.site = os.path.join(self.work, "site")
        self.reports = os.path.join(self.work, "reports")
        self.request_log = os.path.join(self.work, "requests.log")
        self.control = os.path.join(self.work, "faults.txt")
        self.children = []
        self.faults = []
        self.http = None
        self.seeder = None
        for folder in (self.site, self.reports):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        open(self.control, "w").close()
        self._start_http(port)
        self._generate(self.site, newest)
        self._install_pages()
        self._start_seeder()
        self._start_report_service(report_port)

    # --- the parts -------------------------------------------------------

    def _start_http(self, port):
        self.http = Child(
            [self.programs.publisher, "--root", self.site, "--port", str(port),
             "--log", self.request_log, "--control", self.control],
            "publisher", self.work)
        self.children.append(self.http)
        line = self.http.read_line(30)
        if not line or not line.startswith("http://127.0.0.1:"):
            raise ChainError(f"the publisher did not start: {line!r}\n{self.http.tail()}")
        self.base_url = line.strip()

    def _generate(self, out, newest):
        command = [sys.executable, GENERATOR, "--out", out, "--base-url", self.base_url,
                   "--client-program", self.programs.client,
                   "--mini-downloader", self.programs.mini_downloader]
        if newest:
            command += ["--newest", newest]
        made = subprocess.run(command, capture_output=True, text=True)
        if made.returncode != 0:
            raise ChainError(f"the sample game was not generated:\n{made.stdout}{made.stderr}")
        self.generated = made.stdout.strip()

    def _install_pages(self):
        """The advertising and installer pages beside the game's files."""
        done = subprocess.run([sys.executable, PAGES, self.site], capture_output=True, text=True)
        if done.returncode != 0:
            raise ChainError(f"the pages were not installed:\n{done.stdout}{done.stderr}")

    def _start_seeder(self):
        self.seeder = Child(
            [self.programs.seeder, "--root", os.path.join(self.site, "version"),
             "--web-seed", self.base_url + "version/"],
            "seeder", self.work)
        self.children.append(self.seeder)
        while True:
            line = self.seeder.read_line(60)
            if line is None:
                raise ChainError(f"the seeder did not get ready\n{self.seeder.tail()}")
            if line.strip() == "ready":
                return

    def _start_report_service(self, port):
        service = Child(
            [self.programs.report_service, "--record", self.reports, "--port", str(port)],
            "report-service", self.work)
        self.children.append(service)
        line = service.read_line(30) or ""
        if not line.startswith("listening on port "):
            raise ChainError(f"the report service did not start: {line!r}\n{service.tail()}")
        self.report_url = "http://127.0.0.1:" + line.split()[-1]

    # --- what the programs are pointed at --------------------------------

    @property
    def info_url(self):
        return self.base_url + "info/"

    @property
    def expected(self):
        return os.path.join(self.site, "expected")

    def environment(self):
        """The test build's settings that point the programs at this site."""
        return {
            "TAVRO_INFO_SERVER_URL": self.info_url,
            "TAVRO_REPORT_SERVICE_URL": self.report_url,
            "TAVRO_AD_PAGE_URL": self.base_url + "ad/event.html",
            "TAVRO_INSTALLER_PAGE_URL": self.base_url.rstrip("/"),
            "no_proxy": "127.0.0.1",
            "NO_PROXY": "127.0.0.1",
        }

    # --- changes a test makes --------------------------------------------

    def publish_all_versions(self):
        """Adds the versions left out at start: the full site is generated
        beside it and its new and changed files copied in, then the seeder
        starts again so that it seeds the new archives."""
        full = os.path.join(self.work, "site-full")
        shutil.rmtree(full, ignore_errors=True)
        self._generate(full, None)
        shutil.rmtree(os.path.join(self.site, "expected"))
        for folder, _, files in os.walk(full):
            for name in files:
                source = os.path.join(folder, name)
                target = os.path.join(self.site, os.path.relpath(source, full))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(source, target + ".new")
                os.replace(target + ".new", target)
        shutil.rmtree(full)
        self.seeder.stop()
        self.children.remove(self.seeder)
        self._start_seeder()

    def set_faults(self, rules):
        """Publisher fault rules ("PATH SETTING...", see tools/publisher/FaultRule.h)
        for the requests from now on."""
        self.faults = list(rules)
        with open(self.control + ".new", "w") as stream:
            stream.writelines(rule + "\n" for rule in self.faults)
        os.replace(self.control + ".new", self.control)

    def clear_faults(self):
        self.set_faults([])

    def stop_information_server(self):
        """Every file of the information server answers 404 from now on."""
        self.set_faults(f"/info/{name} status=404"
                        for name in sorted(os.listdir(os.path.join(self.site, "info"))))

    # --- what happened ---------------------------------------------------

    def requests(self):
        """The request lines the publisher logged so far."""
        try:
            with open(self.request_log, encoding="utf-8", errors="replace") as stream:
                return [line.rstrip("\n") for line in stream if line.strip()]
        except FileNotFoundError:
            return []

    def reports_received(self):
        """The report service's recorded requests, oldest first. Only whole
        records: the service writes each to "<name>.part" and renames it."""
        names = [n for n in os.listdir(self.reports)
                 if n.startswith("request-") and n.endswith(".http")]
        names.sort(key=lambda n: int(n.split("-")[1].split(".")[0]))
        return [os.path.join(self.reports, n) for n in names]

    def stop(self):
        for child in reversed(self.children):
            child.stop()
        self.children.clear()
