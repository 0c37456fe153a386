#!/usr/bin/python3
"""http_server.py serves exactly the files below its --root, whether that folder is given relative
to the server's working folder (the default ".") or absolutely, and nothing beside it: not through
"..", not percent-encoded, and not from a sibling folder whose name begins like the root's."""
import http.client
import os
import subprocess
import sys
import tempfile
import unittest

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "http_server.py")


class Served:
    """http_server.py started in `cwd` with `args`, on a free loopback port."""

    def __init__(self, cwd, args):
        self.process = subprocess.Popen([sys.executable, SERVER] + args, cwd=cwd, stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline().split()[1])

    def get(self, target):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request("GET", target)
            answer = conn.getresponse()
            return answer.status, answer.read()
        finally:
            conn.close()

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


class HttpServerRoot(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="heyu-http-server-test.")
        top = self.work.name
        for folder, name, body in (("www", "page.html", b"inside"),
                                   (os.path.join("www", "sub"), "deep.bin", b"deeper"),
                                   ("www-private", "secret.txt", b"sibling"),
                                   ("", "outside.txt", b"parent")):
            os.makedirs(os.path.join(top, folder), exist_ok=True)
            with open(os.path.join(top, folder, name), "wb") as f:
                f.write(body)

    def tearDown(self):
        self.work.cleanup()

    def check(self, cwd, args):
        server = Served(cwd, args)
        try:
            for target, want in (("/page.html", (200, b"inside")),
                                 ("/sub/deep.bin", (200, b"deeper")),
                                 ("/sub/../page.html", (200, b"inside")),
                                 ("/missing", (404, None)),
                                 ("/sub", (404, None)),
                                 ("/../outside.txt", (404, None)),
                                 ("/%2e%2e/outside.txt", (404, None)),
                                 ("/../www-private/secret.txt", (404, None)),
                                 ("/..%2fwww-private%2fsecret.txt", (404, None))):
                with self.subTest(target=target):
                    status, body = server.get(target)
                    self.assertEqual(status, want[0])
                    if want[1] is not None:
                        self.assertEqual(body, want[1])
                    else:
                        self.assertNotIn(body, (b"sibling", b"parent"))
        finally:
            server.close()

    def test_default_root_is_the_working_folder(self):
        self.check(os.path.join(self.work.name, "www"), [])

    def test_relative_root(self):
        self.check(self.work.name, ["--root", "www"])

    def test_relative_root_with_trailing_separator(self):
        self.check(self.work.name, ["--root", "www/"])

    def test_absolute_root(self):
        self.check("/", ["--root", os.path.join(self.work.name, "www")])


if __name__ == "__main__":
    unittest.main()
