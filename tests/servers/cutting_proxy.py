#!/usr/bin/python3
"""A relaying TCP proxy on loopback that breaks what it relays, for tests and benchmarks.

Every connection is relayed to --upstream; the faults apply to the first --faulty connections
(all of them when not given). Prints "PORT <n>" on stdout once it listens. Options:
  --upstream HOST:PORT  where connections go
  --cut-every N         reset a connection once N bytes went from upstream to the client
  --stall-after N       stop relaying (and hold the connection open) after N bytes to the client
  --reset-at-hello      reset a connection as soon as the client's first bytes (a TLS
                        ClientHello) arrive, before any answer
  --faulty K            apply the faults above to the first K connections only
  --swap SRC DST        after the first fault, rename SRC over DST (the served file changes
                        between attempts)
  --tally FILE          keep the bytes relayed to clients in FILE, rewritten after each connection
"""
import argparse
import fcntl
import os
import socket
import struct
import sys
import termios
import threading
import time

BLOCK = 256 * 1024


def reset(sock):
    # SO_LINGER with a zero time: close() sends RST, as a dropped link or a restarting peer does.
    # The other relay thread may be blocked reading this socket, and would keep it alive: shutting
    # down the reading side wakes it without sending anything.
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.shutdown(socket.SHUT_RD)
    except OSError:
        pass
    sock.close()


def drain(sock, limit=5.0):
    """Waits until the client has taken every byte sent to it, so that a cut after N bytes means
    the client received N bytes (a reset drops whatever still waits in the client's buffers)."""
    end = time.monotonic() + limit
    buf = bytearray(4)
    while time.monotonic() < end:
        try:
            fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, buf)
        except OSError:
            return
        if struct.unpack("i", bytes(buf))[0] == 0:
            return
        time.sleep(0.001)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--upstream", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--cut-every", type=int, default=0)
    ap.add_argument("--stall-after", type=int, default=-1)
    ap.add_argument("--reset-at-hello", action="store_true")
    ap.add_argument("--faulty", type=int, default=-1)
    ap.add_argument("--swap", nargs=2, default=None)
    ap.add_argument("--tally", default="")
    args = ap.parse_args()
    host, port = args.upstream.rsplit(":", 1)
    upstream = (host, int(port))

    lock = threading.Lock()
    state = {"connections": 0, "relayed": 0, "swapped": False}

    def faulted():
        with lock:
            if args.swap and not state["swapped"]:
                state["swapped"] = True
                os.replace(args.swap[0], args.swap[1])

    def add(n):
        with lock:
            state["relayed"] += n

    def write_tally():
        if not args.tally:
            return
        with lock:
            text = "%d\n" % state["relayed"]
        tmp = args.tally + ".new"
        with open(tmp, "w") as f:
            f.write(text)
        os.replace(tmp, args.tally)

    def client_to_upstream(client, server, done):
        try:
            while True:
                data = client.recv(BLOCK)
                if not data:
                    break
                server.sendall(data)
        except OSError:
            pass
        finally:
            done.set()
            try:
                server.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    def serve(client):
        # A connection counts once the client sends: a connect probe that closes at once is
        # relayed nowhere and uses up no fault.
        try:
            first = client.recv(BLOCK)
        except OSError:
            first = b""
        if not first:
            client.close()
            return
        with lock:
            state["connections"] += 1
            number = state["connections"]
        faulty = args.faulty < 0 or number <= args.faulty
        if faulty and args.reset_at_hello:
            faulted()
            reset(client)
            return
        try:
            server = socket.create_connection(upstream)
            server.sendall(first)
        except OSError:
            reset(client)
            return
        done = threading.Event()
        threading.Thread(target=client_to_upstream, args=(client, server, done), daemon=True).start()
        sent = 0
        try:
            while True:
                data = server.recv(BLOCK)
                if not data:
                    break
                if faulty and args.stall_after >= 0 and sent + len(data) > args.stall_after:
                    data = data[: args.stall_after - sent]
                    client.sendall(data)
                    sent += len(data)
                    add(len(data))
                    faulted()
                    done.wait()  # hold the connection, relaying nothing, until the client goes
                    break
                if faulty and args.cut_every > 0 and sent + len(data) >= args.cut_every:
                    data = data[: args.cut_every - sent]
                    client.sendall(data)
                    sent += len(data)
                    add(len(data))
                    drain(client)
                    faulted()
                    reset(client)
                    client = None
                    break
                client.sendall(data)
                sent += len(data)
                add(len(data))
        except OSError:
            pass
        finally:
            if client is not None:
                try:
                    client.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                done.wait(5)
                client.close()
            server.close()
            write_tally()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(64)
    write_tally()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
