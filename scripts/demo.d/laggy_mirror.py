#!/usr/bin/python3
"""HTTP mirrors whose TCP handshake is slow, for the demo's private network namespace.

The installer ranks mirrors by the time one TCP connect takes. On loopback every connect takes
microseconds, and the namespace may have no delaying queue discipline, so the delay is made with
the listen queue itself: each listener has a backlog of one, kept full by a connection of our own
(the plug). A client's SYN is then dropped by the kernel and retransmitted after the initial
retransmission time-out (1 s, then 2 s more). When the namespace's ListenOverflows counter shows
that a listener has dropped its given number of SYNs, the plug is removed, so the next
retransmission gets through: one drop gives a connect of about 1 s, two drops about 3 s.
Only one client connects at a time (the installer probes one mirror after the other), so the
namespace-wide counter is enough to tell when to open a listener.

Options:
  --listen HOST:PORT:DROPS   one mirror (repeatable)
  --root DIR                 files served by path (GET and HEAD)
  --log FILE                 one JSON object a line per request: {"mirror", "method", "path"}
Prints "READY" once every listener is plugged.
"""
import argparse
import http.server
import json
import os
import socket
import sys
import threading
import time


def listen_overflows():
    with open("/proc/net/netstat") as f:
        lines = f.read().splitlines()
    for names, values in zip(lines[::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            table = dict(zip(names.split()[1:], values.split()[1:]))
            return int(table.get("ListenOverflows", 0))
    return 0


class Mirror:
    def __init__(self, spec):
        host, port, drops = spec.rsplit(":", 2)
        self.name = "%s:%s" % (host, port)
        self.addr = (host, int(port))
        self.drops = int(drops)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(self.addr)
        self.sock.listen(0)  # room for exactly one queued connection
        self.sock.setblocking(False)
        self.plug = None

    def close_plug(self):
        # The only queued connection of a full listener is the plug.
        conn, _ = self.sock.accept()
        conn.close()
        self.plug.close()
        self.plug = None

    def insert_plug(self):
        self.plug = socket.create_connection(self.addr, timeout=5)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--listen", action="append", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--log", default="")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    log_lock = threading.Lock()

    def make_handler(mirror):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            server_version = "heyu-mirror"

            def log_message(self, *a):
                pass

            def do_HEAD(self):
                self.do_GET()

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if args.log:
                    entry = {"mirror": mirror.name, "method": self.command, "path": path}
                    with log_lock, open(args.log, "a", encoding="utf-8") as f:
                        f.write(json.dumps(entry) + "\n")
                local = os.path.normpath(os.path.join(root, path.lstrip("/")))
                if not local.startswith(root + os.sep) or not os.path.isfile(local):
                    body = b"not found"
                    self.send_response(404)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    if self.command != "HEAD":
                        self.wfile.write(body)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(os.path.getsize(local)))
                self.end_headers()
                if self.command != "HEAD":
                    with open(local, "rb") as f:
                        self.wfile.write(f.read())

        return Handler

    def serve(conn, addr, mirror):
        conn.setblocking(True)
        try:
            make_handler(mirror)(conn, addr, None)
        except OSError:
            pass  # a probe closes its connection without a request
        finally:
            conn.close()

    mirrors = [Mirror(spec) for spec in args.listen]
    for m in mirrors:
        m.insert_plug()
    print("READY", flush=True)

    # SYNs dropped in the current connection attempt. An attempt ends when its connection reaches
    # an open listener; the client makes the next one only after that, and the kernel has queued
    # the connection by then, so looking for it before counting new drops keeps attempts apart.
    attempt_drops = 0
    seen = listen_overflows()
    while True:
        for m in mirrors:
            if m.plug is None:
                try:
                    conn, addr = m.sock.accept()
                except BlockingIOError:
                    continue
                threading.Thread(target=serve, args=(conn, addr, m), daemon=True).start()
                attempt_drops = 0
        now = listen_overflows()
        attempt_drops += now - seen
        seen = now
        # Open only the listeners whose retransmission this is; every other one stays full, so
        # a listener opened for an earlier drop of this attempt is closed again.
        for m in mirrors:
            if m.plug is None and (attempt_drops == 0 or m.drops != attempt_drops):
                m.insert_plug()
            elif m.plug is not None and attempt_drops > 0 and m.drops == attempt_drops:
                m.close_plug()
        time.sleep(0.005)

if __name__ == "__main__":
    sys.exit(main())
