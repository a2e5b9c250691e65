#!/usr/bin/env python3
"""Loopback HTTP proxies for the installer's proxy tests.

  proxies.py start --state-dir DIR   starts two tinyproxy instances on
                                     127.0.0.1 and writes DIR/proxies.txt:
                                       open <port> <log file>
                                       auth <port> <log file>   (Basic
                                       authentication the installer lacks)
                                       dead <port>              (nothing listens)
  proxies.py stop --state-dir DIR    stops them
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import time

TINYPROXY = "/usr/bin/tinyproxy"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def start(args):
    stop(args)
    os.makedirs(args.state_dir, exist_ok=True)
    lines = []
    pids = []
    for name, extra in (("open", ""), ("auth", "BasicAuth melvane not-your-logon\n")):
        port = free_port()
        log = os.path.join(args.state_dir, name + ".log")
        open(log, "w").close()
        os.chmod(log, 0o666)
        conf = os.path.join(args.state_dir, name + ".conf")
        with open(conf, "w") as f:
            f.write("Port %d\nListen 127.0.0.1\nTimeout 60\nLogFile \"%s\"\nLogLevel Info\n"
                    "MaxClients 20\nAllow 127.0.0.1\nDisableViaHeader Yes\n%s" % (port, log, extra))
        child = subprocess.Popen([TINYPROXY, "-d", "-c", conf], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        pids.append(child.pid)
        deadline = time.monotonic() + 10
        while not listening(port):
            if child.poll() is not None or time.monotonic() > deadline:
                sys.exit("tinyproxy did not start")
            time.sleep(0.05)
        lines.append("%s %d %s" % (name, port, log))
    lines.append("dead %d" % free_port())
    with open(os.path.join(args.state_dir, "proxies.pid"), "w") as f:
        f.write(" ".join(str(p) for p in pids) + "\n")
    with open(os.path.join(args.state_dir, "proxies.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def stop(args):
    pid_file = os.path.join(args.state_dir, "proxies.pid")
    try:
        with open(pid_file) as f:
            pids = [int(p) for p in f.read().split()]
    except (OSError, ValueError):
        return
    os.remove(pid_file)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for pid in pids:
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        else:
            os.kill(pid, signal.SIGKILL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=("start", "stop"))
    parser.add_argument("--state-dir", required=True)
    args = parser.parse_args()
    {"start": start, "stop": stop}[args.command](args)


if __name__ == "__main__":
    main()
