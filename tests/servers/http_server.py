#!/usr/bin/python3
"""HTTP server on loopback for the tests, the benchmarks and the demo.

Prints "PORT <n>" on stdout once it listens. Every request is appended to the --log file as one
JSON object a line: {"method", "path", "query", "target", "user_agent"} where target is the raw
request target exactly as received.

Options:
  --root DIR      files served by path (GET and HEAD); a missing file gives 404 with a body
  --log FILE      request log (default: none)
  --port N        port (0 = a free one); --host ADDR (default 127.0.0.1)
  --rate BPS      default body rate in bytes per second for files (0 = as fast as possible)
  --delay-ms N    wait this long before answering any request
  --hang          accept connections and never answer
  --swap-on PATH SRC DST   when a request for PATH arrives, rename SRC over DST before answering

Files ending in .html, .htm or .jsp are served as text/html, all others as application/octet-stream.

Behaviours chosen by the path or the query of a request:
  /_status/<code>   answers <code> with the body "status <code> body"
  /_redirect        302 to /_status/200 with the body "redirect body"
  /_endless         200 with a page that never ends (no length; bytes until the client leaves)
  ?nolength=1       no Content-Length: the body ends with the connection
  ?slow=BPS         sends the body at about BPS bytes per second
  ?cut=N            announces the whole length, sends N bytes and closes the connection
  ?unavailable=N    the first N requests for this target answer 503
"""
import argparse
import os
import socket
import sys
import time
import urllib.parse

from http_common import QuietHandler, RequestLog, ThreadingServer, served_file

CHUNK = 256 * 1024
PAGE_SUFFIXES = (".html", ".htm", ".jsp")


def content_type(local):
    """Pages (the banner among them) are served as HTML so a browser shows them; all else as bytes."""
    return "text/html; charset=utf-8" if local.lower().endswith(PAGE_SUFFIXES) else "application/octet-stream"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=".")
    ap.add_argument("--log", default="")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--rate", type=int, default=0)
    ap.add_argument("--delay-ms", type=int, default=0)
    ap.add_argument("--hang", action="store_true")
    ap.add_argument("--swap-on", nargs=3, default=None)
    args = ap.parse_args()

    if args.hang:
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((args.host, args.port))
        sock.listen(64)
        print("PORT %d" % sock.getsockname()[1], flush=True)
        held = []
        while True:
            conn, _ = sock.accept()
            held.append(conn)  # never read, never answered, never closed

    log = RequestLog(args.log)
    asked = {}

    class Handler(QuietHandler):
        server_version = "heyu-test"

        def record(self):
            parts = urllib.parse.urlsplit(self.path)
            log.write({
                "method": self.command,
                "path": parts.path,
                "query": parts.query,
                "target": self.path,
                "user_agent": self.headers.get("User-Agent", ""),
            })

        def do_GET(self):
            self.record()
            if args.delay_ms:
                time.sleep(args.delay_ms / 1000.0)
            parts = urllib.parse.urlsplit(self.path)
            q = urllib.parse.parse_qs(parts.query)
            path = urllib.parse.unquote(parts.path)
            if args.swap_on and path == args.swap_on[0] and os.path.lexists(args.swap_on[1]):
                os.replace(args.swap_on[1], args.swap_on[2])
            if path.startswith("/_status/"):
                code = int(path.split("/")[2])
                return self.answer(code, b"status %d body" % code)
            if path == "/_redirect":
                return self.answer(302, b"redirect body", extra=[("Location", "/_status/200")])
            if path == "/_endless":
                return self.endless()
            unavailable = int(q.get("unavailable", ["0"])[0])
            asked[self.path] = asked.get(self.path, 0) + 1
            if asked[self.path] <= unavailable:
                return self.answer(503, b"status 503 body")
            local = served_file(args.root, parts.path)
            if local is None:
                return self.answer(404, b"<html><body>404 not found</body></html>")
            size = os.path.getsize(local)
            nolength = q.get("nolength", ["0"])[0] == "1"
            rate = int(q.get("slow", [str(args.rate)])[0])
            cut = int(q.get("cut", ["-1"])[0])
            self.send_response(200)
            self.send_header("Content-Type", content_type(local))
            if nolength:
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(size))
            self.end_headers()
            if self.command == "HEAD":
                return
            sent = 0
            start = time.monotonic()
            with open(local, "rb") as f:
                while True:
                    want = CHUNK
                    if rate > 0:
                        want = max(1, min(CHUNK, rate // 20))
                    if cut >= 0:
                        want = min(want, cut - sent)
                        if want <= 0:
                            break
                    block = f.read(want)
                    if not block:
                        break
                    try:
                        self.wfile.write(block)
                    except (BrokenPipeError, ConnectionResetError):
                        return
                    sent += len(block)
                    if rate > 0:
                        ahead = sent / rate - (time.monotonic() - start)
                        if ahead > 0:
                            time.sleep(ahead)
            if cut >= 0 or nolength:
                self.wfile.flush()
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        def endless(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            block = b"<p>" + b"x" * 1020 + b"</p>"
            try:
                while True:
                    self.wfile.write(block * 64)
            except (BrokenPipeError, ConnectionResetError):
                return

    server = ThreadingServer((args.host, args.port), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
