#!/usr/bin/env python3
"""Runs the installer benchmark inside a Wine session prepared by run.sh.

1. Size: the release build's shipped programs in dist/, the installer
   against its goal of at most 1.5 MiB with the skin inside.
2. Start-up: the time from just before CreateProcess to the end of the first
   painted frame (process_probe.exe and the programs' first-frame event),
   Melvane_Setup.exe against bare_window.exe, alternating, after warm-up
   runs; the medians and the best runs and their ratios (goal at most 1.3).
3. Memory: the installer's window on its first page for a few seconds (its
   peak working set then is the idle figure), then a quick install clicked
   with xdotool that downloads a 1 GiB package from nginx on loopback (the
   sample package followed by zeros, so that it installs as the real one
   does); the peak working set when the download has ended, above the idle
   one (goal at most 8 MiB), and how much of that came before the first
   progress and how much with the transfer. All are read from the same
   process, so Wine's own share is the same in each.
"""

import argparse
import hashlib
import importlib.util
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The download benchmark's helpers: loopback ports, Wine paths and nginx.
_spec = importlib.util.spec_from_file_location("download_bench", os.path.join(HERE, "..", "download", "bench.py"))
download_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(download_bench)
MIB = download_bench.MIB
free_port, start_nginx, wine_path = download_bench.free_port, download_bench.start_nginx, download_bench.wine_path

COLLECTOR = os.path.join(HERE, "..", "..", "collector", "fixture.py")
SIZE_GOAL = 1.5 * MIB
START_GOAL = 1.3
MEMORY_GOAL = 8 * MIB
# The quick install button, in the main window's client coordinates.
INSTALL_BUTTON = (300, 291)
PRODUCT_KEY = r"HKCU\Software\TavikSoft\Melvane"


class Probe:
    """process_probe.exe running one program; see ProcessProbe.cpp."""

    def __init__(self, probe, command):
        self.process = subprocess.Popen(["wine", probe] + command, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.first_frame_ms = float(self.answer("first_frame_ms"))
        self.highest = 0

    def answer(self, key):
        line = self.process.stdout.readline().strip()
        if not line.startswith(key + "="):
            self.close()
            sys.exit("process_probe: %s" % (line or "no answer"))
        return line.split()[0].split("=", 1)[1]

    def sample(self):
        """The highest peak working set read so far, reading it once more.

        Wine reports the kernel's VmHWM, which Linux brings up to date only
        now and then, so a reading can be below an earlier one: frequent
        readings and their maximum come closest to the true peak."""
        self.process.stdin.write("memory\n")
        self.process.stdin.flush()
        self.highest = max(self.highest, int(self.answer("peak_working_set")))
        return self.highest

    def sample_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.sample()
            time.sleep(0.1)
        return self.highest

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("end\n")
                self.process.stdin.flush()
            except BrokenPipeError:
                pass
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def report_sizes(dist, shipped):
    print("== file size (release build, dist/) ==")
    with open(shipped) as f:
        names = [os.path.basename(line.split("\t")[1]) for line in f if line.strip()]
    for name in names:
        size = os.path.getsize(os.path.join(dist, name))
        line = "%-22s %10s bytes (%7.1f KiB)" % (name, format(size, ","), size / 1024)
        if name == "Melvane_Setup.exe":
            line += ", %.3f of the goal of 1.5 MiB: %s" % (size / SIZE_GOAL, verdict(size <= SIZE_GOAL))
        print(line)


def verdict(met):
    return "met" if met else "NOT met"


def bench_start(args, installer):
    print("== start to first painted frame ==")
    programs = (("bare_window.exe", [wine_path(args.bare)]), ("Melvane_Setup.exe", [installer]))
    # The first runs of a fresh prefix also fill Wine's caches.
    for _ in range(args.warmup):
        for _, command in programs:
            Probe(args.probe, command).close()
    times = {name: [] for name, _ in programs}
    load_before = os.getloadavg()[0]
    for i in range(args.runs):
        for name, command in programs:
            probe = Probe(args.probe, command)
            probe.close()
            times[name].append(probe.first_frame_ms)
        print("run %d: bare window %.1f ms, installer %.1f ms"
              % (i + 1, times["bare_window.exe"][-1], times["Melvane_Setup.exe"][-1]))
    print("%d alternating runs (after %d warm-up pairs), CreateProcess to the end of the first WM_PAINT, "
          "machine load %.1f before and %.1f after (%d cores):"
          % (args.runs, args.warmup, load_before, os.getloadavg()[0], os.cpu_count()))
    # On a shared machine single runs vary a lot: the median shows what the
    # programs did, the best run what they can do.
    for kind, pick in (("median", statistics.median), ("best", min)):
        bare, setup = pick(times["bare_window.exe"]), pick(times["Melvane_Setup.exe"])
        print("  %s: bare_window.exe %.1f ms, Melvane_Setup.exe %.1f ms, ratio %.3f (goal <= %.1f): %s"
              % (kind, bare, setup, setup / bare, START_GOAL, verdict(setup / bare <= START_GOAL)))


def package_md5(source, size, cache):
    """MD5 of the source followed by zeros up to size; cached by the source's digest."""
    with open(source, "rb") as f:
        data = f.read()
    key = "%s:%d" % (hashlib.md5(data).hexdigest(), size)
    known = {}
    if os.path.exists(cache):
        with open(cache) as f:
            known = json.load(f)
    if key not in known:
        digest = hashlib.md5(data)
        zeros = bytes(8 * MIB)
        left = size - len(data)
        while left:
            block = min(left, len(zeros))
            digest.update(zeros[:block])
            left -= block
        known[key] = digest.hexdigest()
        os.makedirs(os.path.dirname(cache), exist_ok=True)
        with open(cache, "w") as f:
            json.dump(known, f, indent=1)
    return known[key]


def publish_package(args, work):
    """www/<md5>/package.bin: the sample package padded with zeros (sparse); returns the md5."""
    size = args.size_mib * MIB
    md5 = package_md5(args.package, size, args.md5_cache)
    folder = os.path.join(work, "www", md5)
    os.makedirs(folder)
    path = os.path.join(folder, "package.bin")
    shutil.copy(args.package, path)
    os.truncate(path, size)
    return md5


class LogWatch:
    """Follows the installer's log file as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.tail = ""
        self.seen = set()

    def has(self, *texts):
        """The first of texts the log has shown so far, or None."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            data = b""
        self.offset += len(data)
        # The tail keeps a marker split between two reads whole.
        text = self.tail + data.decode("utf-8", errors="replace")
        self.seen.update(marker for marker in MARKERS if marker in text)
        self.tail = text[-64:]
        return next((t for t in texts if t in self.seen), None)


# The workflow's trace lines the memory suite waits for.
MARKERS = ("DL_CODE_PROGRESS", "DL_CODE_SUCCESS", "DL_CODE_FAIL", "INSTALL_SUCCESS", "IST_CODE_FAIL")


def wait_for(condition, seconds, what, probe=None):
    """Polls condition (and the probe's memory reading) until it holds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if probe:
            probe.sample()
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    sys.exit("installer benchmark: %s within %d s" % (what, seconds))


def main_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Melvane$"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def memory_run(args, installer, log, shot):
    """Peak working sets of one quick install: idle, at the download's first
    progress, at its end and at the installation's end."""
    if os.path.exists(log):
        os.remove(log)
    watch = LogWatch(log)
    probe = Probe(args.probe, [installer, "-log=" + wine_path(log)])
    try:
        window = wait_for(main_window, 60, "no installer window")
        idle = probe.sample_for(args.idle_seconds)
        if shot:
            subprocess.run(["import", "-window", window, shot], check=False)
        subprocess.run(["xdotool", "mousemove", "--window", window, str(INSTALL_BUTTON[0]), str(INSTALL_BUTTON[1]),
                        "click", "1"], check=True)
        ended = wait_for(lambda: watch.has("DL_CODE_PROGRESS", "DL_CODE_FAIL"), 120, "no download progress", probe)
        started = probe.highest
        if ended == "DL_CODE_PROGRESS":
            ended = wait_for(lambda: watch.has("DL_CODE_SUCCESS", "DL_CODE_FAIL"), 900, "the download did not end",
                             probe)
        download = probe.highest
        if ended != "DL_CODE_SUCCESS":
            sys.exit("installer benchmark: the download failed; see %s" % log)
        ended = wait_for(lambda: watch.has("INSTALL_SUCCESS", "IST_CODE_FAIL"), 300, "the installation did not end",
                         probe)
        if ended != "INSTALL_SUCCESS":
            sys.exit("installer benchmark: the installation failed; see %s" % log)
        installed = probe.highest
    finally:
        probe.close()
    # The next run installs afresh instead of meeting this installation.
    subprocess.run(["wine", "reg", "delete", PRODUCT_KEY, "/f"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return idle, started, download, installed


def bench_memory(args, installer, work):
    print("== peak working set: a %d MiB download above idle on the first page ==" % args.size_mib)
    md5 = publish_package(args, work)
    port = free_port()
    with open(os.path.join(os.path.dirname(args.installer), "TavikInstallerConfig.ini"), "w", newline="") as f:
        f.write("[Install]\r\nDownloadUrl=http://127.0.0.1:%d/software/bench\r\nDownloadType=%d\r\n"
                "IsCheckNet=false\r\n" % (port, args.download_type))
    nginx = start_nginx(work, port, md5)
    runs = []
    try:
        for i in range(args.memory_runs):
            shot = os.path.join(args.artifacts, "first-page.png") if i == 0 else None
            runs.append(memory_run(args, installer, os.path.join(work, "installer.log"), shot))
            idle, started, download, installed = (value / MIB for value in runs[-1])
            print("run %d: idle %.1f MiB; download started %.1f (%+.1f), ended %.1f (%+.1f); installed %.1f (%+.1f)"
                  % (i + 1, idle, started, started - idle, download, download - idle, installed, installed - idle))
    finally:
        nginx.terminate()
        nginx.wait()

    def median_of(pick):
        return statistics.median(pick(*run) for run in runs) / MIB

    growth = median_of(lambda idle, started, download, installed: download - idle)
    print("median of %d runs, download type %d, peak working set of the installer process as a whole under Wine:"
          % (len(runs), args.download_type))
    print("  idle on the first page %.1f MiB, at the end of the download %.1f MiB"
          % (median_of(lambda idle, *_: idle), median_of(lambda idle, started, download, installed: download)))
    print("  download above idle: %+.2f MiB (goal <= +8 MiB): %s" % (growth, verdict(growth * MIB <= MEMORY_GOAL)))
    print("    of which the installing page and the download's start (at its first progress): %+.2f MiB"
          % median_of(lambda idle, started, download, installed: started - idle))
    print("    and the transfer of %d MiB after that: %+.2f MiB"
          % (args.size_mib, median_of(lambda idle, started, download, installed: download - started)))
    print("  whole quick install above idle: %+.2f MiB"
          % median_of(lambda idle, started, download, installed: installed - idle))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True, help="the release build's shipped programs")
    parser.add_argument("--shipped", required=True, help="the release build's list of them")
    parser.add_argument("--installer", required=True, help="a copy of Melvane_Setup.exe in a folder of its own")
    parser.add_argument("--bare", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--package", required=True, help="the sample package")
    parser.add_argument("--work", required=True)
    parser.add_argument("--artifacts", required=True, help="screenshots are kept here")
    parser.add_argument("--md5-cache", required=True)
    parser.add_argument("--suite", choices=("all", "size", "start", "memory"), default="all")
    parser.add_argument("--runs", type=int, default=15, help="alternating pairs of the start-up suite")
    parser.add_argument("--warmup", type=int, default=3, help="uncounted pairs before them")
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=3.0)
    parser.add_argument("--size-mib", type=int, default=1024, help="the downloaded package")
    parser.add_argument("--download-type", type=int, default=1)
    args = parser.parse_args()

    os.makedirs(args.artifacts, exist_ok=True)
    installer = wine_path(args.installer)
    collectors = os.path.join(args.work, "collector")
    # The installer posts its analytics to a collector of its own at exit.
    subprocess.run([sys.executable, COLLECTOR, "start", collectors, "bench"], check=True, stdout=subprocess.DEVNULL)
    try:
        with open(os.path.join(collectors, "bench.port")) as f:
            os.environ["MELVANE_ANALYTICS_URL"] = "http://127.0.0.1:%d/sa?project=pc" % int(f.read())
        if args.suite in ("all", "size"):
            report_sizes(args.dist, args.shipped)
        if args.suite in ("all", "start"):
            bench_start(args, installer)
        if args.suite in ("all", "memory"):
            bench_memory(args, installer, os.path.join(args.work, "memory"))
    finally:
        subprocess.run([sys.executable, COLLECTOR, "stop", collectors], check=False, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
