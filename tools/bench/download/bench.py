#!/usr/bin/env python3
"""Runs the download benchmark inside a Wine session prepared by run.sh.

Suite "curl": serves a package from nginx on 127.0.0.1 (the product route
redirects into the digest path, as the download service does), then
downloads it alternately with download_harness.exe and curl.exe, and prints
for each whole process (Wine's part of it included) the median wall time,
CPU time, the CPU time the session's wineserver spent meanwhile and peak
working set, the harness's figures against curl.exe's, and the load average.

Suite "multipart": downloads a package alternately with the single-stream
and the multi-part downloader (download types 1 and 3), first from the
project's download server limiting each connection's rate, then from
nginx unthrottled, and prints the throughput ratios multi-part/single-stream
measured from Start to the final event.

Suite "resume": for the single-stream and the multi-part downloader, with a
cache folder keeping the working data, the download server cuts the package
at 60 % and refuses the rest, so that the run fails; then it serves the
package normally to a later run with the same cache folder. Prints the
bytes that later run fetched (the server's count) and its time, beside a
run from an empty cache folder.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

MIB = 1 << 20
HERE = os.path.dirname(os.path.abspath(__file__))
DLSERVER = os.path.join(HERE, "..", "..", "dlserver", "dlserver.py")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def publish(www, size, program):
    """Writes a package of size bytes to www/<md5>/package.bin and returns
    the md5. Like a real installer package it is a program (an unsigned one)
    with its payload, here random bytes, appended: the downloader's checks
    then see the kind of file they see in use."""
    folder = os.path.join(www, "pkg")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "package.bin")
    digest = hashlib.md5()
    with open(program, "rb") as f:
        head = f.read()[:size]
    digest.update(head)
    with open(path, "wb") as f:
        f.write(head)
        left = size - len(head)
        while left:
            block = os.urandom(min(left, 8 * MIB))
            digest.update(block)
            f.write(block)
            left -= len(block)
    md5 = digest.hexdigest()
    os.makedirs(os.path.join(www, md5))
    os.rename(path, os.path.join(www, md5, "package.bin"))
    return md5


def start_nginx(work, port, md5):
    """nginx serving work/www, with /software/bench redirecting to md5's package."""
    www = os.path.join(work, "www")
    config = os.path.join(work, "nginx.conf")
    with open(config, "w") as f:
        f.write("""daemon off;
user root;
worker_processes 1;
pid %(work)s/nginx.pid;
error_log %(work)s/nginx-error.log;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    default_type application/octet-stream;
    client_body_temp_path %(work)s/tmp;
    proxy_temp_path %(work)s/tmp;
    fastcgi_temp_path %(work)s/tmp;
    uwsgi_temp_path %(work)s/tmp;
    scgi_temp_path %(work)s/tmp;
    server {
        listen 127.0.0.1:%(port)d;
        root %(www)s;
        location = /software/bench { return 302 /%(md5)s/package.bin; }
    }
}
""" % {"work": work, "port": port, "www": www, "md5": md5})
    os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
    nginx = subprocess.Popen(["nginx", "-p", work, "-c", config, "-e", os.path.join(work, "nginx-error.log")])
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return nginx
        except OSError:
            time.sleep(0.05)
    nginx.kill()
    sys.exit("nginx did not start")


def run(command):
    elapsed, _, _, output = measured_run(command)
    return elapsed, output


def measured_run(command):
    """Wall seconds, CPU seconds, peak resident bytes and output of one process under Wine."""
    with open(os.devnull, "rb") as stdin, tempfile.TemporaryFile() as out:
        started = time.monotonic()
        process = subprocess.Popen(["wine"] + command, stdin=stdin, stdout=out, stderr=subprocess.STDOUT)
        # The wine launcher becomes the program's process, so its usage is the
        # program's as a whole, Wine's own libraries included. The peak is
        # the kernel's high-water mark of the program's memory, read until it
        # ends: the rusage maximum would also count the launcher before it
        # replaced itself with the program.
        peak = 0
        while True:
            peak = high_water_mark(process.pid) or peak
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            time.sleep(0.01)
        elapsed = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        output = out.read().decode(errors="replace")
    if process.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], process.returncode, output))
    return elapsed, usage.ru_utime + usage.ru_stime, peak, output


def high_water_mark(pid):
    """Peak resident bytes of the process's current program; 0 when unreadable."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def wineserver_pid():
    """The session's wineserver: the one serving the prefix in WINEPREFIX; None when not found."""
    prefix = ("WINEPREFIX=" + os.environ.get("WINEPREFIX", "")).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as comm, open("/proc/%s/environ" % entry, "rb") as environ:
                if comm.read().startswith("wineserver") and prefix in environ.read().split(b"\0"):
                    return int(entry)
        except OSError:
            pass
    return None


def cpu_seconds(pid):
    """User and system seconds the process has used so far; 0 when unreadable."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, TypeError):
        return 0.0


def served_run(command, server):
    """measured_run plus the CPU seconds the wineserver spent meanwhile: Wine's socket, wait and
    file-handle calls are served there, outside the program's own CPU time."""
    before = cpu_seconds(server)
    return measured_run(command) + (cpu_seconds(server) - before,)


def harness_run(harness, url, path, download_type, size):
    """Seconds from Start to the final event of one harness download."""
    if os.path.exists(path):
        os.remove(path)
    _, output = run([harness, url, wine_path(path), str(download_type)])
    match = re.search(r"event=1003 value=\S+ seconds=([0-9.]+)", output)
    if not match or os.path.getsize(path) != size:
        sys.exit("download type %d did not succeed: %s" % (download_type, output))
    return float(match.group(1))


def compare_types(harness, url, out, size, runs, label):
    """Seconds of the single-stream (1) and multi-part (3) downloaders, alternating, by type."""
    times = {1: [], 3: []}
    for i in range(runs):
        for download_type in (1, 3):
            times[download_type].append(harness_run(harness, url, os.path.join(out, "type%d.bin" % download_type),
                                                    download_type, size))
        print("%s run %d: single-stream %.2f s, multi-part %.2f s" % (label, i + 1, times[1][-1], times[3][-1]))
    return times


def dlserver_control(base, request, body):
    data = json.dumps(body).encode()
    with urllib.request.urlopen(urllib.request.Request(base + "/_ctl/" + request, data=data)) as reply:
        return json.loads(reply.read())


def bench_curl(args, work):
    size = args.size_mib * MIB
    # The curl tool links the MinGW thread and zlib DLLs; they go beside it.
    curl_folder = os.path.join(work, "curl")
    os.makedirs(curl_folder)
    for source in (args.curl, os.path.join(args.mingw_lib, "libwinpthread-1.dll"), os.path.join(args.mingw_lib, "zlib1.dll")):
        shutil.copy(source, curl_folder)
    curl = os.path.join(curl_folder, os.path.basename(args.curl))
    md5 = publish(os.path.join(work, "www"), size, args.harness)
    port = free_port()
    nginx = start_nginx(work, port, md5)
    url = "http://127.0.0.1:%d/software/bench" % port
    out = os.path.join(work, "out")
    os.makedirs(out)
    harness_out = os.path.join(out, "harness.bin")
    curl_out = os.path.join(out, "curl.bin")

    server = wineserver_pid()
    load_before = os.getloadavg()[0]
    try:
        harness, reference = [], []
        for i in range(args.runs):
            for path in (harness_out, curl_out):
                if os.path.exists(path):
                    os.remove(path)
            measured = served_run([args.harness, url, wine_path(harness_out)], server)
            if "event=1003" not in measured[3]:
                sys.exit("harness did not succeed: " + measured[3])
            harness.append(measured)
            reference.append(served_run([curl, "-s", "-f", "-L", "-o", wine_path(curl_out), url], server))
            for path in (harness_out, curl_out):
                if os.path.getsize(path) != size:
                    sys.exit("%s has the wrong size" % path)
            print("run %d: harness %.2f s wall, %.2f s CPU (wineserver %.2f s), %.1f MiB peak; curl.exe %.2f s wall, "
                  "%.2f s CPU (wineserver %.2f s), %.1f MiB peak"
                  % (i + 1, harness[-1][0], harness[-1][1], harness[-1][4], harness[-1][2] / MIB,
                     reference[-1][0], reference[-1][1], reference[-1][4], reference[-1][2] / MIB))
    finally:
        nginx.terminate()
        nginx.wait()

    def median(runs, index):
        return statistics.median(r[index] for r in runs)

    print("package: %d MiB, %d alternating pairs, each process as a whole under Wine; load average %.2f before, "
          "%.2f after" % (args.size_mib, args.runs, load_before, os.getloadavg()[0]))
    for label, runs in (("harness", harness), ("curl.exe", reference)):
        print("median %s: %.2f s wall (%.1f MiB/s), %.2f s CPU, %.2f s wineserver CPU, %.1f MiB peak working set"
              % (label, median(runs, 0), args.size_mib / median(runs, 0), median(runs, 1), median(runs, 4),
                 median(runs, 2) / MIB))
    print("wall time ratio harness/curl.exe: %.3f (goal <= 0.6)" % (median(harness, 0) / median(reference, 0)))
    print("CPU time ratio harness/curl.exe: %.3f" % (median(harness, 1) / median(reference, 1)))
    print("peak working set harness - curl.exe: %+.1f MiB (goal <= +8)"
          % ((median(harness, 2) - median(reference, 2)) / MIB))


def bench_multipart(args, work):
    size = args.multipart_size_mib * MIB
    out = os.path.join(work, "out")
    os.makedirs(out)

    state = os.path.join(work, "dlserver")
    subprocess.run([sys.executable, DLSERVER, "start", "--root", os.path.join(state, "root"), "--state-dir", state],
                   check=True, stdout=subprocess.DEVNULL)
    try:
        with open(os.path.join(state, "dlserver.port")) as f:
            base = "http://127.0.0.1:%d" % int(f.read())
        md5 = dlserver_control(base, "file", {"name": "package.bin", "size": size})["md5"]
        dlserver_control(base, "product", {"id": "bench", "file": "package.bin"})
        dlserver_control(base, "script", {"path": "/%s/package.bin" % md5, "answers": [],
                                          "then": {"rate": args.rate_mib * MIB}})
        throttled = compare_types(args.harness, base + "/software/bench", out, size, args.multipart_runs,
                                  "dlserver")
    finally:
        subprocess.run([sys.executable, DLSERVER, "stop", "--state-dir", state], check=False)

    md5 = publish(os.path.join(work, "www"), size, args.harness)
    port = free_port()
    nginx = start_nginx(work, port, md5)
    try:
        unthrottled = compare_types(args.harness, "http://127.0.0.1:%d/software/bench" % port, out, size,
                                    args.multipart_runs, "nginx")
    finally:
        nginx.terminate()
        nginx.wait()

    # Sub-second downloads on a shared machine vary a lot from run to run:
    # the best run of each shows what the downloader can do, the median
    # what it did.
    print("package: %d MiB, %d runs each, seconds from Start to the final event under Wine"
          % (args.multipart_size_mib, args.multipart_runs))
    for label, times, goal in (
            ("dlserver at %d MiB/s per connection" % args.rate_mib, throttled, 1.8),
            ("nginx unthrottled", unthrottled, 1.0)):
        for kind, pick in (("median", statistics.median), ("best", min)):
            single, multi = pick(times[1]), pick(times[3])
            print("%s, %s: single-stream %.2f s (%.1f MiB/s), multi-part %.2f s (%.1f MiB/s), "
                  "throughput ratio multi-part/single-stream %.3f (goal >= %.2f)"
                  % (label, kind, single, args.multipart_size_mib / single, multi, args.multipart_size_mib / multi,
                     single / multi, goal))


def served_bytes(base, path, since):
    """Body bytes the server sent for GET requests of path after the first since requests."""
    requests = dlserver_control(base, "log", {"path": path})["requests"][since:]
    return sum(r["sent"] for r in requests if r["method"] == "GET"), len(requests)


def harness_outcome(harness, url, path, download_type, cache):
    """(final event, seconds from Start to it) of one harness run with a cache folder."""
    with open(os.devnull, "rb") as stdin:
        output = subprocess.run(["wine", harness, url, wine_path(path), str(download_type), wine_path(cache)],
                                stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode(errors="replace")
    match = re.search(r"event=(\d+) value=\S+ seconds=([0-9.]+)", output)
    if not match:
        sys.exit("harness did not end: " + output)
    return int(match.group(1)), float(match.group(2))


def bench_resume(args, work):
    size = args.resume_size_mib * MIB
    cut = size * 6 // 10
    state = os.path.join(work, "dlserver")
    subprocess.run([sys.executable, DLSERVER, "start", "--root", os.path.join(state, "root"), "--state-dir", state],
                   check=True, stdout=subprocess.DEVNULL)
    try:
        with open(os.path.join(state, "dlserver.port")) as f:
            base = "http://127.0.0.1:%d" % int(f.read())
        md5 = dlserver_control(base, "file", {"name": "package.bin", "size": size})["md5"]
        dlserver_control(base, "product", {"id": "bench", "file": "package.bin"})
        path = "/%s/package.bin" % md5
        url = base + "/software/bench"
        print("package: %d MiB from the download server; cut at %d bytes (60 %%), then the rest refused"
              % (args.resume_size_mib, cut))
        for download_type, label in ((1, "single-stream"), (3, "multi-part")):
            rows = []
            for kind in ("empty cache", "kept 60 %"):
                cache = os.path.join(work, "cache-%d-%s" % (download_type, kind.split()[0]))
                os.makedirs(cache)
                target = os.path.join(cache, "package.exe")
                if kind == "kept 60 %":
                    dlserver_control(base, "script", {"path": path, "answers": [], "then": {"cut_at": cut}})
                    event, seconds = harness_outcome(args.harness, url, target, download_type, cache)
                    if event != 1004:
                        sys.exit("%s: the cut run ended with %d, not 1004" % (label, event))
                    print("%s, cut run: 1004 after %.2f s, %d bytes kept in the cache folder"
                          % (label, seconds, sum(os.path.getsize(os.path.join(cache, name))
                                                 for name in os.listdir(cache) if ".part" in name)))
                dlserver_control(base, "script", {"path": path, "answers": [], "then": {}})
                _, before = served_bytes(base, path, 0)
                event, seconds = harness_outcome(args.harness, url, target, download_type, cache)
                fetched, _ = served_bytes(base, path, before)
                if event != 1003 or os.path.getsize(target) != size:
                    sys.exit("%s from %s did not succeed (%d)" % (label, kind, event))
                rows.append((kind, fetched, seconds))
            for kind, fetched, seconds in rows:
                print("%s, run from %s: fetched %d bytes (%.1f %% of the package%s) in %.2f s"
                      % (label, kind, fetched, 100.0 * fetched / size,
                         ", goal <= 41 %" if kind.startswith("kept") else "", seconds))
    finally:
        subprocess.run([sys.executable, DLSERVER, "stop", "--state-dir", state], check=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--harness", required=True)
    parser.add_argument("--curl", required=True)
    parser.add_argument("--mingw-lib", required=True, help="MinGW DLLs of curl.exe's architecture")
    parser.add_argument("--work", required=True)
    parser.add_argument("--suite", choices=("all", "curl", "multipart", "resume"), default="all")
    parser.add_argument("--size-mib", type=int, default=256, help="package of the curl suite")
    parser.add_argument("--multipart-size-mib", type=int, default=96, help="package of the multipart suite")
    parser.add_argument("--rate-mib", type=int, default=16, help="per-connection rate of the download server")
    parser.add_argument("--resume-size-mib", type=int, default=256, help="package of the resume suite")
    parser.add_argument("--runs", type=int, default=9, help="alternating pairs of the curl suite")
    parser.add_argument("--multipart-runs", type=int, default=9, help="runs of the multipart suite")
    args = parser.parse_args()

    if args.suite in ("all", "curl"):
        bench_curl(args, os.path.join(args.work, "curl-suite"))
    if args.suite in ("all", "multipart"):
        bench_multipart(args, os.path.join(args.work, "multipart-suite"))
    if args.suite in ("all", "resume"):
        bench_resume(args, os.path.join(args.work, "resume-suite"))


if __name__ == "__main__":
    main()
