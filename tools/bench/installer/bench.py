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
4. Early download: the time from the installer's start (just before
   CreateProcess, from the probe's first-frame figure) to the finish page,
   for a 256 MiB package from the project's download server at 16 MiB/s per
   connection, download type 1, the user clicking the quick install button
   5 s after the first painted frame; EarlyDownload=false (the download
   starts with the click) against EarlyDownload=true (it starts with the
   window), alternating, each run on a fresh install (the product's
   registry key and installed folder deleted). The end is the time stamp
   of the log's INSTALL_SUCCESS line, the success event that the window
   turns into the finish page a posted message later, after writing
   InstallPath: the log costs the installer nothing, and its stamps do not
   depend on when a busy machine lets the benchmark read it. Each run then
   waits for InstallPath before it ends the installer, and the first run of
   each flow keeps a screenshot of the finish page. Each run's figures show
   where the time went; then the medians of both flows, their difference
   and ratio.
"""

import argparse
import hashlib
import http.client
import importlib.util
import json
import os
import re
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
dlserver_control, DLSERVER = download_bench.dlserver_control, download_bench.DLSERVER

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
        self.first_frame_at = time.monotonic()
        # The program's start on the wall clock its log uses, give or take
        # the pipe's latency.
        self.started_at = time.time() - self.first_frame_ms / 1000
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


# The workflow's trace lines the memory and early download suites wait for.
EARLY_STARTED = "early download started into"
TAKEN_OVER = "the install takes over the early download"
MARKERS = ("DL_CODE_START", "DL_CODE_PROGRESS", "DOWNLOAD_SUCCESS", "DL_CODE_SUCCESS", "DL_CODE_FAIL",
           "INSTALL_SUCCESS", "IST_CODE_FAIL", EARLY_STARTED, TAKEN_OVER)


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


def write_config(args, url, more=""):
    """TavikInstallerConfig.ini beside the installer: the package's address, the download type, no
    connectivity probe (it would leave the loopback), and the lines in more."""
    with open(os.path.join(os.path.dirname(args.installer), "TavikInstallerConfig.ini"), "w", newline="") as f:
        f.write("[Install]\r\nDownloadUrl=%s\r\nDownloadType=%d\r\nIsCheckNet=false\r\n%s"
                % (url, args.download_type, more))


def installed_folder():
    """The product's InstallPath from the registry; None before the window wrote it."""
    query = subprocess.run(["wine", "reg", "query", PRODUCT_KEY, "/v", "InstallPath"], capture_output=True,
                           text=True, check=False).stdout
    match = re.search(r"InstallPath\s+REG_SZ\s+(.+)", query)
    return match.group(1).strip() if match else None


def remove_installation():
    """Deletes the product's installed folder and registry key, so that the next run installs afresh
    instead of meeting this installation."""
    folder = installed_folder()
    if folder:
        drive, rest = folder.split(":", 1)
        shutil.rmtree(os.path.join(os.environ["WINEPREFIX"], "dosdevices", drive.lower() + ":")
                      + rest.replace("\\", "/"), ignore_errors=True)
    subprocess.run(["wine", "reg", "delete", PRODUCT_KEY, "/f"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)


def click_quick_install(window):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(INSTALL_BUTTON[0]), str(INSTALL_BUTTON[1]),
                    "click", "1"], check=True)


def start_logged(args, installer, log):
    """The installer started under the probe with a fresh log, and a watch on that log."""
    if os.path.exists(log):
        os.remove(log)
    watch = LogWatch(log)
    return watch, Probe(args.probe, [installer, "-log=" + wine_path(log)])


def memory_run(args, installer, log, shot):
    """Peak working sets of one quick install: idle, at the download's first
    progress, at its end and at the installation's end."""
    watch, probe = start_logged(args, installer, log)
    try:
        window = wait_for(main_window, 60, "no installer window")
        idle = probe.sample_for(args.idle_seconds)
        if shot:
            subprocess.run(["import", "-window", window, shot], check=False)
        click_quick_install(window)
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
    remove_installation()
    return idle, started, download, installed


def bench_memory(args, installer, work):
    print("== peak working set: a %d MiB download above idle on the first page ==" % args.size_mib)
    md5 = publish_package(args, work)
    port = free_port()
    # The idle figure is the first page's without a download: the one that
    # starts with the window waits for the click here.
    write_config(args, "http://127.0.0.1:%d/software/bench" % port, "EarlyDownload=false\r\n")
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


def flow_name(early):
    return "EarlyDownload=%s" % ("true" if early else "false")


LOG_STAMP = re.compile(r"<(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.(\d{3})>")


def log_times(path):
    """Wall-clock seconds of the first log line that shows each of MARKERS, and of the log's first line
    (under None). The installer stamps its lines with the local time to the millisecond: closer than
    the moments the log is read, which on a busy machine come late."""
    times = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = LOG_STAMP.search(line)
            if not match:
                continue
            stamp = time.mktime(time.strptime(match.group(1), "%Y-%m-%d %H:%M:%S")) + int(match.group(2)) / 1000
            times.setdefault(None, stamp)
            for marker in MARKERS:
                if marker in line:
                    times.setdefault(marker, stamp)
    return times


def early_run(args, installer, early, log, shot):
    """Seconds from the installer's start to its first frame, the click, the download's start, the
    download's end and the finish page, of one quick install."""
    watch, probe = start_logged(args, installer, log)
    try:
        window = wait_for(main_window, 60, "no installer window")
        time.sleep(max(0.0, probe.first_frame_at + args.click_seconds - time.monotonic()))
        clicked = time.time()
        click_quick_install(window)
        wait_for(lambda: watch.has("DL_CODE_START"), 30, "the quick install did not start")
        ended = wait_for(lambda: watch.has("INSTALL_SUCCESS", "IST_CODE_FAIL", "DL_CODE_FAIL"), 600,
                         "the quick install did not end")
        if ended != "INSTALL_SUCCESS":
            sys.exit("installer benchmark: the quick install failed (%s); see %s" % (ended, log))
        # The window writes InstallPath as it turns to the finish page.
        wait_for(installed_folder, 30, "no InstallPath after INSTALL_SUCCESS")
        if shot:
            # The finish page's first frames, painted.
            time.sleep(1)
            subprocess.run(["import", "-window", window, shot], check=False)
    finally:
        probe.close()
    times = log_times(log)
    if early != (TAKEN_OVER in times) or early != (EARLY_STARTED in times):
        sys.exit("installer benchmark: %s did not give its flow; see %s" % (flow_name(early), log))
    start = probe.started_at
    if not start - 1 <= times[None] <= start + probe.first_frame_ms / 1000 + 1:
        sys.exit("installer benchmark: the log's time stamps are not this machine's local time; see %s" % log)
    remove_installation()
    return (probe.first_frame_ms / 1000, clicked - start, times[EARLY_STARTED if early else "DL_CODE_START"] - start,
            times["DOWNLOAD_SUCCESS"] - start, times["INSTALL_SUCCESS"] - start)


def describe_run(figures, size_mib):
    first_frame, clicked, download_start, download_end, finished = figures
    return ("finish page at %.2f s (first frame %.2f s, click %.2f s, download %.2f to %.2f s at %.1f MiB/s, "
            "install %.2f s)" % (finished, first_frame, clicked, download_start, download_end,
                                 size_mib / (download_end - download_start), finished - download_end))


def bench_early(args, installer, work):
    print("== start to the finish page: a %d MiB package at %d MiB/s per connection, quick install clicked "
          "%g s after the first frame ==" % (args.early_size_mib, args.rate_mib, args.click_seconds))
    root = os.path.join(work, "root")
    os.makedirs(root)
    package = os.path.join(root, "package.bin")
    shutil.copy(args.package, package)
    os.truncate(package, args.early_size_mib * MIB)
    state = os.path.join(work, "dlserver")
    subprocess.run([sys.executable, DLSERVER, "start", "--root", root, "--state-dir", state,
                    "--product", "bench=package.bin"], check=True, stdout=subprocess.DEVNULL)
    logs = os.path.join(args.artifacts, "early")
    os.makedirs(logs, exist_ok=True)
    runs = {False: [], True: []}
    try:
        with open(os.path.join(state, "dlserver.port")) as f:
            port = int(f.read())
        # The first redirect digests the package: done here, before the runs.
        connection = http.client.HTTPConnection("127.0.0.1", port)
        connection.request("HEAD", "/software/bench")
        package_path = connection.getresponse().getheader("Location")
        connection.close()
        dlserver_control("http://127.0.0.1:%d" % port, "script",
                         {"path": package_path, "answers": [], "then": {"rate": args.rate_mib * MIB}})
        remove_installation()
        load_before = os.getloadavg()[0]
        for i in range(args.early_runs):
            for early in (False, True):
                write_config(args, "http://127.0.0.1:%d/software/bench" % port,
                             "EarlyDownload=%s\r\n" % ("true" if early else "false"))
                name = "early-download-%s" % ("on" if early else "off")
                shot = os.path.join(args.artifacts, name + "-finish-page.png") if i == 0 else None
                runs[early].append(early_run(args, installer, early, os.path.join(logs, "%s-%d.log" % (name, i + 1)),
                                             shot))
                print("run %d, %s: %s" % (i + 1, flow_name(early), describe_run(runs[early][-1], args.early_size_mib)))
    finally:
        subprocess.run([sys.executable, DLSERVER, "stop", "--state-dir", state], check=False)
    print("%d alternating runs each, download type %d, seconds from just before CreateProcess to the "
          "log's INSTALL_SUCCESS, machine load %.1f before and %.1f after (%d cores):"
          % (args.early_runs, args.download_type, load_before, os.getloadavg()[0], os.cpu_count()))
    today, early = (statistics.median(run[4] for run in runs[flow]) for flow in (False, True))
    print("  median: %s %.2f s, %s %.2f s, difference %+.2f s, ratio %.3f"
          % (flow_name(False), today, flow_name(True), early, early - today, early / today))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True, help="the release build's shipped programs")
    parser.add_argument("--shipped", required=True, help="the release build's list of them")
    parser.add_argument("--installer", required=True, help="a copy of Melvane_Setup.exe in a folder of its own")
    parser.add_argument("--bare", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--package", required=True, help="the sample package")
    parser.add_argument("--work", required=True)
    parser.add_argument("--artifacts", required=True, help="screenshots and logs are kept here")
    parser.add_argument("--md5-cache", required=True)
    parser.add_argument("--suite", choices=("all", "size", "start", "memory", "early"), default="all")
    parser.add_argument("--runs", type=int, default=15, help="alternating pairs of the start-up suite")
    parser.add_argument("--warmup", type=int, default=3, help="uncounted pairs before them")
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=3.0)
    parser.add_argument("--size-mib", type=int, default=1024, help="the downloaded package")
    parser.add_argument("--download-type", type=int, default=1)
    parser.add_argument("--early-runs", type=int, default=3, help="alternating pairs of the early download suite")
    parser.add_argument("--early-size-mib", type=int, default=256, help="the early download suite's package")
    parser.add_argument("--rate-mib", type=int, default=16, help="the download server's rate per connection")
    parser.add_argument("--click-seconds", type=float, default=5.0,
                        help="the time on the first page before the quick install")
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
        if args.suite in ("all", "early"):
            bench_early(args, installer, os.path.join(args.work, "early"))
    finally:
        subprocess.run([sys.executable, COLLECTOR, "stop", collectors], check=False, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
