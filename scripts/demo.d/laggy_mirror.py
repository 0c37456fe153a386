#!/usr/bin/python3
"""HTTP mirrors whose TCP handshake is slow, for the demo's private network namespace.

The installer ranks mirrors by the time one TCP connect takes. On loopback every connect takes
microseconds, and the namespace may have no delaying queue discipline, so the delay is made with
the listen queue itself: each listener has a backlog of one, kept full by a connection of our own
(the plug). A client's SYN is then dropped by the kernel and retransmitted after the
retransmission time-out (1 s; later ones 1 s or doubling, depending on the kernel). A packet
socket on lo counts the SYNs of every client connection; once a connection has had its given
number of SYNs dropped, the plug is taken out and its next retransmission gets through. Probes
of several mirrors may run at the same time: each listener counts only its own clients' SYNs.

Options:
  --listen HOST:PORT:DROPS   one mirror (repeatable)
  --root DIR                 files served by path (GET and HEAD)
  --log FILE                 one JSON object a line per connection accepted:
                               {"mirror", "event": "connect", "dropped_syns", "waited_s"}
                             and per request: {"mirror", "event": "request", "method", "path"}
Needs CAP_NET_RAW (root, or root of the namespace's user namespace). Prints "READY" once every
listener is plugged.
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "servers"))
from http_common import QuietHandler, RequestLog, served_file  # noqa: E402

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4
PLUG_SOURCE = "127.0.0.254"  # plugs connect from here, so their SYNs are not counted
OPEN_DELAY_S = 0.2  # after the last SYN to drop: it has surely been dropped, the next is far off


class Mirror:
    def __init__(self, text):
        host, port, drops = text.rsplit(":", 2)
        self.name = "%s:%s" % (host, port)
        self.addr = (host, int(port))
        self.key = (socket.inet_aton(host), int(port))
        self.drops = int(drops)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(self.addr)
        self.sock.listen(0)  # room for exactly one queued connection
        self.sock.setblocking(False)
        self.plug = None
        self.open_at = None  # when to take the plug out
        self.syns = {}  # client port -> time of its first SYN, SYNs seen
        self.done = {}  # client port let in -> when: its last SYN may be seen after the accept

    def insert_plug(self):
        # Not waited for: should a client have slipped in first, the kernel retries the plug's SYN
        # and it takes its place once that client has been accepted.
        plug = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        plug.bind((PLUG_SOURCE, 0))
        plug.setblocking(False)
        plug.connect_ex(self.addr)
        self.plug = plug

    def is_plug(self, peer):
        return self.plug is not None and peer == self.plug.getsockname()


def watch_syns(mirrors, lock):
    """Counts the SYNs (without ACK) that clients send to each mirror, by client port."""
    by_key = {m.key: m for m in mirrors}
    plug_source = socket.inet_aton(PLUG_SOURCE)
    tap = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    tap.bind(("lo", 0))
    while True:
        frame, where = tap.recvfrom(128)
        if where[2] == PACKET_OUTGOING:  # lo shows every packet twice; keep the received copy
            continue
        ip = frame[14:]
        if len(ip) < 20 or frame[12:14] != b"\x08\x00" or ip[9] != 6:
            continue
        tcp = ip[(ip[0] & 0x0F) * 4:]
        if len(tcp) < 14 or tcp[13] & 0x12 != 0x02 or ip[12:16] == plug_source:
            continue
        sport, dport = struct.unpack("!HH", tcp[:4])
        m = by_key.get((ip[16:20], dport))
        if m is None:
            continue
        now = time.monotonic()
        with lock:
            if now - m.done.get(sport, 0.0) < 5.0:
                continue
            seen = m.syns.setdefault(sport, [now, 0])
            seen[1] += 1
            if seen[1] == m.drops and m.plug is not None:
                m.open_at = now + OPEN_DELAY_S


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--listen", action="append", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--log", default="")
    args = ap.parse_args()
    log = RequestLog(args.log)
    record = log.write

    def make_handler(mirror):
        class Handler(QuietHandler):
            server_version = "heyu-mirror"

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                record({"mirror": mirror.name, "event": "request", "method": self.command,
                        "path": path})
                local = served_file(args.root, path)
                if local is None:
                    return self.answer(404, b"not found")
                with open(local, "rb") as f:
                    self.answer(200, f.read(), "application/octet-stream")

        return Handler

    def serve(conn, addr, mirror):
        conn.setblocking(True)
        try:
            make_handler(mirror)(conn, addr, None)
        except OSError:
            pass  # a probe closes its connection without a request
        finally:
            conn.close()

    mirrors = [Mirror(text) for text in args.listen]
    lock = threading.Lock()
    for m in mirrors:
        m.insert_plug()
    threading.Thread(target=watch_syns, args=(mirrors, lock), daemon=True).start()
    print("READY", flush=True)

    def let_in(m, conn, peer, now):
        threading.Thread(target=serve, args=(conn, peer, m), daemon=True).start()
        # The plug was out only once this client's SYNs had been dropped `drops` times.
        first = m.syns.pop(peer[1], [now])[0]
        m.done[peer[1]] = now
        record({"mirror": m.name, "event": "connect", "dropped_syns": m.drops if first < now else 0,
                "waited_s": round(now - first, 2)})

    while True:
        now = time.monotonic()
        with lock:
            for m in mirrors:
                due = m.plug is not None and m.open_at is not None and now >= m.open_at
                if not due and m.plug is not None:
                    continue
                try:
                    conn, peer = m.sock.accept()
                except BlockingIOError:
                    continue
                if m.is_plug(peer):  # the plug is out: the next retransmission gets in
                    conn.close()
                    m.plug.close()
                    m.plug = None
                    m.open_at = None
                    continue
                if m.plug is None:
                    m.insert_plug()  # first, so that nobody else slips in meanwhile
                let_in(m, conn, peer, now)
        time.sleep(0.005)

if __name__ == "__main__":
    sys.exit(main())
