"""What the loopback HTTP servers of the tests, the benchmarks and the demo have in common.

A quiet handler that answers HEAD as GET without a body, the lookup of a served file that never
leaves the served folder, a request log of one JSON object a line, and a threaded server.
"""
import http.server
import json
import os
import socketserver
import threading
import urllib.parse


def served_file(root, path):
    """The regular file below `root` (relative to the working folder or absolute) that the
    URL path `path` names after percent-decoding, or None. A path that climbs out of `root`,
    into a sibling folder whose name merely begins like it included, names nothing."""
    base = os.path.abspath(root)
    local = os.path.normpath(os.path.join(base, urllib.parse.unquote(path).lstrip("/")))
    if os.path.commonpath([base, local]) != base or not os.path.isfile(local):
        return None
    return local


class RequestLog:
    """Appends one JSON object a line to `path`, from any thread; with no path, nothing."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def write(self, entry):
        if not self.path:
            return
        with self.lock, open(self.path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """HTTP/1.1 with keep-alive, nothing written to stderr; HEAD is GET without the body."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def do_HEAD(self):
        self.do_GET()

    def answer(self, code, body, content_type="text/html", extra=()):
        """A whole answer with its length: `body` (bytes), then nothing more on a HEAD."""
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


class ThreadingServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128
