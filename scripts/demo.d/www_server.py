#!/usr/bin/python3
"""The demo's banner page and statistics server.

Serves the files under --root with a content type from their extension (".jsp" is HTML), answers
the install report path with 200 "ok", and appends every request to --log as one JSON object a
line: {"time", "path", "query", "user_agent"}. Prints "READY" once it listens.

Options: --root DIR, --log FILE, --host ADDR, --port N
"""
import argparse
import http.server
import json
import mimetypes
import os
import sys
import threading
import time
import urllib.parse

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
    root = os.path.abspath(args.root)
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "heyu-www"

        def log_message(self, *a):
            pass

        def answer(self, code, body, content_type):
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_HEAD(self):
            self.do_GET()

        def do_GET(self):
            parts = urllib.parse.urlsplit(self.path)
            entry = {"time": time.strftime("%H:%M:%S"), "path": parts.path, "query": parts.query,
                     "user_agent": self.headers.get("User-Agent", "")}
            with log_lock, open(args.log, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")
            if parts.path == REPORT_PATH:
                return self.answer(200, b"ok", "text/plain")
            local = os.path.normpath(os.path.join(root, urllib.parse.unquote(parts.path).lstrip("/")))
            if not local.startswith(root + os.sep) or not os.path.isfile(local):
                return self.answer(404, b"<html><body>not found</body></html>", "text/html")
            ext = os.path.splitext(local)[1].lower()
            kind = TYPES.get(ext) or mimetypes.guess_type(local)[0] or "application/octet-stream"
            with open(local, "rb") as f:
                self.answer(200, f.read(), kind)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server((args.host, args.port), Handler)
    print("READY", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
