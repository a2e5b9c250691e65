#!/usr/bin/env python3
"""Loopback HTTP proxies for the installer's proxy tests.

  proxies.py start --state-dir DIR   starts two tinyproxy instances on
                                     127.0.0.1 and writes DIR/proxies.txt:
                                       open <port> <log file>
                                       auth <port> <log file>   (Basic
                                       authentication the installer lacks)
                                       sspi <port> <log file>   (asks for Negotiate
                                       or NTLM and accepts nothing; logs the
                                       Proxy-Authorization headers it gets)
                                       dead <port>              (nothing listens)
  proxies.py sspi --port N --log F   (the sspi proxy itself)
  proxies.py stop --state-dir DIR    stops them
"""

import argparse
import http.server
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


def launch(command, port):
    """Starts a proxy in the background; its pid once it listens on port."""
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 10
    while not listening(port):
        if child.poll() is not None or time.monotonic() > deadline:
            child.kill()
            sys.exit("%s did not start" % command[0])
        time.sleep(0.05)
    return child.pid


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
        pids.append(launch([TINYPROXY, "-d", "-c", conf], port))
        lines.append("%s %d %s" % (name, port, log))
    port = free_port()
    log = os.path.join(args.state_dir, "sspi.log")
    open(log, "w").close()
    pids.append(launch([sys.executable, os.path.abspath(__file__), "sspi", "--state-dir", args.state_dir,
                        "--port", str(port), "--log", log], port))
    lines.append("sspi %d %s" % (port, log))
    lines.append("dead %d" % free_port())
    with open(os.path.join(args.state_dir, "proxies.pid"), "w") as f:
        f.write(" ".join(str(p) for p in pids) + "\n")
    with open(os.path.join(args.state_dir, "proxies.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def sspi(args):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def answer(self):
            # A body left unread would be taken for the next request.
            self.rfile.read(int(self.headers.get("Content-Length") or 0))
            with open(args.log, "a") as f:
                f.write("%s %s Proxy-Authorization: %s\n"
                        % (self.command, self.path, self.headers.get("Proxy-Authorization")))
            self.send_response(407)
            self.send_header("Proxy-Authenticate", "Negotiate")
            self.send_header("Proxy-Authenticate", "NTLM")
            self.send_header("Content-Length", "0")
            self.end_headers()

        do_GET = do_HEAD = do_POST = do_CONNECT = answer

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server.serve_forever()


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
    parser.add_argument("command", choices=("start", "stop", "sspi"))
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--port", type=int)
    parser.add_argument("--log")
    args = parser.parse_args()
    {"start": start, "stop": stop, "sspi": sspi}[args.command](args)


if __name__ == "__main__":
    main()
