#!/usr/bin/python3
"""The demo's banner page and statistics server.

Serves the files under --root with a content type from their extension (".jsp" is HTML), answers
the install report path with 200 "ok", and appends every request to --log as one JSON object a
line: {"time", "path", "query", "user_agent"}. Prints "READY" once it listens.

Options: --root DIR, --log FILE, --host ADDR, --port N
"""
import argparse
import mimetypes
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "servers"))
from http_common import QuietHandler, RequestLog, ThreadingServer, served_file  # noqa: E402

REPORT_PATH = "/webClient/client/onlineDownLoadAction.do"
TYPES = {".jsp": "text/html; charset=utf-8", ".html": "text/html; charset=utf-8",
         ".svg": "image/svg+xml", ".css": "text/css; charset=utf-8"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=80)
    args = ap.parse_args()
    log = RequestLog(args.log)

    class Handler(QuietHandler):
        server_version = "heyu-www"

        def do_GET(self):
            parts = urllib.parse.urlsplit(self.path)
            log.write({"time": time.strftime("%H:%M:%S"), "path": parts.path, "query": parts.query,
                       "user_agent": self.headers.get("User-Agent", "")})
            no_store = [("Cache-Control", "no-store")]
            if parts.path == REPORT_PATH:
                return self.answer(200, b"ok", "text/plain", no_store)
            local = served_file(args.root, parts.path)
            if local is None:
                return self.answer(404, b"<html><body>not found</body></html>", "text/html", no_store)
            ext = os.path.splitext(local)[1].lower()
            kind = TYPES.get(ext) or mimetypes.guess_type(local)[0] or "application/octet-stream"
            with open(local, "rb") as f:
                self.answer(200, f.read(), kind, no_store)

    server = ThreadingServer((args.host, args.port), Handler)
    print("READY", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
