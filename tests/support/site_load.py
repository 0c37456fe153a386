#!/usr/bin/python3
"""Many installers at once against a distribution site: the load of a release day.

Each simulated installer does what the real one does on the network, in its order: fetches the
manifest over FTP in passive mode (USER, PWD, CWD, EPSV, TYPE I, SIZE, RETR, as libcurl asks),
times one TCP connect to every mirror the manifest lists, downloads the package from the first
one (HTTP/1.1, the whole body, its MD5 compared with the manifest's) and sends its report (type 1).
Then it starts over, until the level's time is up. Every simulated installer has a loopback
address of its own, as installers on a release day come from many addresses; the site's
per-address limits then apply as they would.

The number of installers at once is raised level by level until one of them fails; a step that
is refused, ends early, answers wrongly or takes longer than --step-timeout seconds is a failure.
Connections go only to the addresses the manifest names (the caller's private network).

usage: site_load.py --manifest-host ADDR --manifest-port N --host-map FILE --report-url URL
                    [--levels 250,500,...] [--seconds S] [--step-timeout S]
The host map is an /etc/hosts-style file naming the mirrors' and the report server's addresses.
Prints one line per level, then the summary lines (see bench/site/run.sh).
"""
import argparse
import asyncio
import hashlib
import os
import re
import resource
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import procfs  # noqa: E402


class Failure(Exception):
    pass


def source_address(index):
    """A loopback address of installer `index` of its own: 127.1.0.1 upwards."""
    return "127.%d.%d.%d" % (1 + index // 64516, index // 254 % 254, index % 254 + 1)


class Site:
    def __init__(self, args):
        self.hosts = {}
        with open(args.host_map) as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if len(words) >= 2:
                    self.hosts[words[1]] = words[0]
        self.manifest = (args.manifest_host, args.manifest_port)
        self.report = urllib.parse.urlsplit(args.report_url)
        self.step_timeout = args.step_timeout

    def address(self, host):
        if host not in self.hosts:
            raise Failure("%s is not a host of the site" % host)
        return self.hosts[host]


async def read_reply(reader):
    """One FTP reply: (code, text), multi-line replies read to their last line."""
    line = (await reader.readline()).decode("latin-1")
    if len(line) < 4:
        raise Failure("connection closed" if not line else "bad reply %r" % line)
    code = line[:3]
    if line[3] == "-":
        while True:
            more = (await reader.readline()).decode("latin-1")
            if not more:
                raise Failure("connection closed")
            if more.startswith(code + " "):
                break
    return int(code), line.strip()


async def command(reader, writer, text, expected):
    writer.write(text.encode() + b"\r\n")
    code, reply = await read_reply(reader)
    if code not in expected:
        raise Failure("%s -> %s" % (text.split()[0], reply))
    return reply


async def fetch_manifest(site, source):
    reader, writer = await asyncio.open_connection(*site.manifest, local_addr=(source, 0))
    try:
        code, reply = await read_reply(reader)
        if code != 220:
            raise Failure("greeting: " + reply)
        if (await command(reader, writer, "USER anonymous", (230, 331))).startswith("331"):
            await command(reader, writer, "PASS ftp@", (230,))
        await command(reader, writer, "PWD", (257,))
        await command(reader, writer, "CWD Skin", (250,))
        reply = await command(reader, writer, "EPSV", (229,))
        port = int(re.search(r"\(\|\|\|(\d+)\|\)", reply).group(1))
        data_reader, data_writer = await asyncio.open_connection(site.manifest[0], port,
                                                                 local_addr=(source, 0))
        try:
            await command(reader, writer, "TYPE I", (200,))
            await command(reader, writer, "SIZE dlheyu.txt", (213,))
            await command(reader, writer, "RETR dlheyu.txt", (150, 125))
            text = await data_reader.read()
        finally:
            data_writer.close()
        code, reply = await read_reply(reader)
        if code != 226:
            raise Failure("transfer: " + reply)
        writer.write(b"QUIT\r\n")
        await writer.drain()
        return text.decode("latin-1")
    finally:
        writer.close()


def parse_manifest(text):
    mirrors, md5, section = {}, None, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]")
        elif "=" in line:
            key, value = line.split("=", 1)
            if section == "DLurl":
                mirrors[int(key)] = value
            elif section == "MD5" and key == "Md5":
                md5 = value
    if not mirrors or not md5:
        raise Failure("manifest without mirrors or MD5")
    return [mirrors[k] for k in sorted(mirrors)], md5


async def probe(site, source, url):
    parts = urllib.parse.urlsplit(url)
    port = parts.port or {"http": 80, "https": 443, "ftp": 21}[parts.scheme]
    _, writer = await asyncio.open_connection(site.address(parts.hostname), port, local_addr=(source, 0))
    writer.close()


async def http_get(site, source, url):
    """(status, body) of a GET with the connection closed after it, as libcurl's easy handle
    does for one transfer."""
    parts = urllib.parse.urlsplit(url)
    reader, writer = await asyncio.open_connection(site.address(parts.hostname), parts.port or 80,
                                                   local_addr=(source, 0))
    try:
        target = parts.path + ("?" + parts.query if parts.query else "")
        writer.write(("GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: heyu-setup\r\nAccept: */*\r\n"
                      "Connection: close\r\n\r\n" % (target, parts.netloc)).encode())
        head = await reader.readuntil(b"\r\n\r\n")
        status = int(head.split(b" ", 2)[1])
        length = re.search(rb"\r\ncontent-length: *(\d+)", head, re.I)
        body = await reader.read()
        if length and len(body) != int(length.group(1)):
            raise Failure("%s: %d of %s bytes" % (parts.path, len(body), length.group(1).decode()))
        return status, body
    finally:
        writer.close()


class Level:
    def __init__(self, count):
        self.count = count
        self.manifests = 0
        self.reports = 0
        self.failures = []  # (time, step, what)
        self.step_seconds = {}  # step -> [seconds summed, count], of the steps that succeeded


async def installer(site, index, level, start_at, deadline):
    source = source_address(index)
    await asyncio.sleep(max(0.0, start_at - time.monotonic()))
    began = None

    def done(step):
        # The time of each step is kept, to see which one grows as the count does.
        nonlocal began
        now = time.monotonic()
        total = level.step_seconds.setdefault(step, [0.0, 0])
        total[0] += now - began
        total[1] += 1
        began = now

    # Every installer makes at least one round, however late the loaded machine lets it start:
    # one that never ran would count as held.
    while True:
        step = "manifest"
        began = time.monotonic()
        try:
            async with asyncio.timeout(site.step_timeout):
                mirrors, md5 = parse_manifest(await fetch_manifest(site, source))
            level.manifests += 1
            done(step)
            step = "probe"
            async with asyncio.timeout(site.step_timeout):
                await asyncio.gather(*(probe(site, source, url) for url in mirrors))
            done(step)
            step = "package"
            async with asyncio.timeout(site.step_timeout):
                status, body = await http_get(site, source, mirrors[0])
            digest = hashlib.md5(body).hexdigest()
            if status != 200 or digest != md5:
                raise Failure("status %d, %d bytes, MD5 %s" % (status, len(body),
                                                               "matches" if digest == md5 else "differs"))
            done(step)
            step = "report"
            async with asyncio.timeout(site.step_timeout):
                status, _ = await http_get(site, source, "%s://%s%s?oemid=bench-%d&type=1" % (
                    site.report.scheme, site.report.netloc, site.report.path, index % 50))
            if status >= 400:
                raise Failure("status %d" % status)
            level.reports += 1
            done(step)
            if time.monotonic() >= deadline:
                return
        except (Failure, OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, ValueError,
                AttributeError) as e:
            what = "no answer within %g s" % site.step_timeout if isinstance(e, asyncio.TimeoutError) \
                else "%s: %s" % (type(e).__name__, e) if not isinstance(e, Failure) else str(e)
            level.failures.append((time.monotonic(), step, what))
            return


def servers_cpu_seconds(names=("vsftpd", "nginx", "systemd-socket-")):
    """CPU time of the site's servers so far, reaped session processes included (they are
    counted in their parent's children times). systemd-socket-activate's name is cut to 15
    characters, as the kernel keeps it."""
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid, fields in procfs.processes():
        try:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip() not in names:
                    continue
        except OSError:
            continue
        # fields: state is 0, so utime is field 11, stime 12, cutime 13, cstime 14
        total += sum(int(v) for v in fields[11:15])
    return total / tick


def listen_overflows():
    """Connection attempts the kernel of this network namespace dropped because a server's queue
    of connections not yet accepted was full (the client retries after one second, then two...)."""
    with open("/proc/net/netstat") as f:
        rows = [line.split() for line in f]
    for names, values in zip(rows[::2], rows[1::2]):
        if names[0] == "TcpExt:":
            return int(dict(zip(names, values)).get("ListenOverflows", 0))
    return 0


async def run_level(site, count, seconds, ramp):
    level = Level(count)
    begin = time.monotonic()
    deadline = begin + ramp + seconds
    tasks = [asyncio.create_task(installer(site, i, level, begin + ramp * i / count, deadline))
             for i in range(count)]
    await asyncio.gather(*tasks)
    level.elapsed = time.monotonic() - begin
    return level


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--manifest-host", required=True)
    parser.add_argument("--manifest-port", type=int, default=888)
    parser.add_argument("--host-map", required=True)
    parser.add_argument("--report-url", required=True)
    parser.add_argument("--levels", default="250,500,1000,1500,2000,2500,3000,4000,6000,8000")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--ramp", type=float, default=10,
                        help="the installers of a level start evenly over this many seconds")
    parser.add_argument("--step-timeout", type=float, default=60)
    args = parser.parse_args()

    # Two sockets at most per installer at a time.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    site = Site(args)

    held, best = 0, None
    first_failure = "none up to %s installers at once" % args.levels.split(",")[-1]
    for count in (int(n) for n in args.levels.split(",")):
        if 2 * count + 100 > hard:
            first_failure = "the load generator's file limit (%d) stops at %d installers" % (hard, count)
            break
        cpu_servers, cpu_self, overflows = servers_cpu_seconds(), sum(os.times()[:2]), listen_overflows()
        level = asyncio.run(run_level(site, count, args.seconds, args.ramp))
        cpu_servers, cpu_self = servers_cpu_seconds() - cpu_servers, sum(os.times()[:2]) - cpu_self
        overflows = listen_overflows() - overflows
        print("level %5d: %7d manifests (%6.0f/s), %7d reports (%6.0f/s), %d failed; CPU s: servers %.0f, "
              "load generator %.0f, in %.0f s" % (count, level.manifests, level.manifests / level.elapsed,
                                                  level.reports, level.reports / level.elapsed,
                                                  len(level.failures), cpu_servers, cpu_self, level.elapsed),
              flush=True)
        print("             mean seconds per step: " + ", ".join(
            "%s %.3f" % (step, total / n) for step, (total, n) in level.step_seconds.items()) +
            "; connections dropped by a full accept queue: %d" % overflows, flush=True)
        if level.failures:
            when, step, what = min(level.failures)
            steps = {}
            for _, s, _ in level.failures:
                steps[s] = steps.get(s, 0) + 1
            first_failure = "at %d installers, step %s: %s (%s)" % (
                count, step, what, ", ".join("%d in %s" % (n, s) for s, n in sorted(steps.items())))
            break
        held = count
        best = (level.manifests / level.elapsed, level.reports / level.elapsed)
    print("installers at once held with no failure: %d" % held)
    if best:
        print("at that level: %.0f manifests/s, %.0f report requests/s" % best)
    print("failed first: %s" % first_failure)
    print("site %d" % held)


if __name__ == "__main__":
    main()
