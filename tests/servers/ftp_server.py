#!/usr/bin/python3
"""Anonymous, read-only FTP server on loopback for the tests and the demo.

Prints "PORT <n>" on stdout once it listens. Options:
  --root DIR        folder served as "/"
  --port N          port to listen on (0 = a free one)
  --host ADDR       address to listen on (default 127.0.0.1)
  --cut-after N     close the data connection after N bytes of every download
  --rate BPS        send downloads at about BPS bytes per second
  --cut-times K     cut only the first K downloads (with --cut-after; default: all)
  --no-rest         refuse REST, so no download can be continued
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--cut-after", type=int, default=-1)
    ap.add_argument("--rate", type=int, default=0)
    ap.add_argument("--cut-times", type=int, default=-1)
    ap.add_argument("--no-rest", action="store_true")
    args = ap.parse_args()
    downloads = [0]

    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root, perm="elr")

    class CutDTP(DTPHandler):
        sent = 0
        cuts = None

        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            downloads[0] += 1
            self.cuts = args.cut_times < 0 or downloads[0] <= args.cut_times

        def use_sendfile(self):
            # sendfile() would bypass send() below, and with it the cut.
            return False

        def send(self, data):
            if args.cut_after >= 0 and self.cuts:
                room = args.cut_after - self.sent
                if room <= 0:
                    self.close()
                    return 0
                data = data[:room]
            n = super().send(data)
            self.sent += n
            if args.cut_after >= 0 and self.cuts and self.sent >= args.cut_after:
                self.close()
            return n

    handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.passive_ports = None
    handler.masquerade_address = None
    if args.cut_after >= 0:
        handler.dtp_handler = CutDTP
    if args.no_rest:
        def refuse_rest(self, line):
            self.respond("502 REST not implemented.")

        handler.ftp_REST = refuse_rest
    if args.rate > 0:
        from pyftpdlib.handlers import ThrottledDTPHandler

        dtp = type("Throttled", (ThrottledDTPHandler,), {})
        dtp.read_limit = args.rate
        dtp.write_limit = args.rate
        handler.dtp_handler = dtp

    server = FTPServer((args.host, args.port), handler)
    server.max_cons = 256
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever(handle_exit=True)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
