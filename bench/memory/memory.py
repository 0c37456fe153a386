#!/usr/bin/python3
"""Memory of the installer while it downloads with its banner page shown.

bench_memory_shell (the installer's real application object) is started against loopback servers:
an HTTP server with the demo site's sample banner (page and picture) and a package sent slowly
enough that the download is still running while the memory is read; the update server is
unreachable, so the built-in package URL is used. Once the banner page is shown, the program starts
the installation by itself. Two seconds after the first progress, the proportional set size (Pss)
of the installer and of every process under it is summed, five times half a second apart; the
largest sum counts. The banner is drawn by the installer itself, so the tree is one process.
The kernel's Pss splits a shared page among every process that maps it, inside the installer's
tree or not: other Qt programs running at the same time would take part of Qt's pages off the sum.
Run as root, the script therefore reads each process's physical pages (/proc/<pid>/pagemap) and
splits each page among the tree's processes only, so the figure is what the tree holds whatever
else runs. Otherwise it sums the kernel's Pss (smaps_rollup), which may then come out lower.
All of it runs on the offscreen platform and, where Xvfb is installed, once more on an X server.
Last lines: "memory-xcb <MiB>" (with Xvfb), then "memory <MiB>" (offscreen).
"""
import array
import collections
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from bench import HttpServer, banner_site, find, on_each_platform, print_results, private_env, procfs  # noqa: E402,E501

QT_LIBRARY = "libQt6"  # Qt's own libraries, shown apart
PACKAGE_MIB = 64
SAMPLES = 5
PAGE = os.sysconf("SC_PAGE_SIZE")
RATE = 2 << 20  # bytes per second: the download lasts about half a minute


def pss_kib(pid):
    """Pss, Pss_Anon, Pss_File and Pss_Shmem of one process, in KiB."""
    fields = {"Pss:": 0, "Pss_Anon:": 0, "Pss_File:": 0, "Pss_Shmem:": 0}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                key = line.split()[0]
                if key in fields:
                    fields[key] = int(line.split()[1])
    except OSError:
        pass
    return tuple(fields.values())


ANONYMOUS, FILES, SHARED_MEMORY = range(3)


def resident_frames(pid):
    """Maps each physical page (frame number) resident in `pid` to (kind, whether it belongs to one
    of Qt's libraries). None when the frame numbers are hidden (only root may read them)."""
    frames, seen_nonzero = {}, False
    try:
        with open("/proc/%d/smaps" % pid) as smaps, open("/proc/%d/pagemap" % pid, "rb") as pagemap:
            mapping = None
            for line in smaps:
                first = line.split(None, 1)[0]
                if not first.endswith(":"):
                    fields = line.split()
                    mapping = (fields[0], fields[1], fields[5] if len(fields) > 5 else "")
                    continue
                if first != "Rss:" or int(line.split()[1]) == 0:
                    continue
                start, end = (int(x, 16) for x in mapping[0].split("-"))
                pagemap.seek(start // PAGE * 8)
                entries = array.array("Q")
                entries.frombytes(pagemap.read((end - start) // PAGE * 8))
                # A file mapped shared (fonts) is a file's page all the same.
                shared = mapping[1][3] == "s" and (
                    not mapping[2].startswith("/") or mapping[2].startswith(("/dev/shm/", "/memfd:", "/SYSV")))
                qt = QT_LIBRARY in mapping[2]
                for entry in entries:
                    if not entry >> 63:  # not present
                        continue
                    frame = entry & ((1 << 55) - 1)
                    seen_nonzero = seen_nonzero or frame != 0
                    # Bit 61: a page of a file or of shared memory; otherwise anonymous, the copies
                    # made on write of a file's private mapping (relocated data) included.
                    kind = (SHARED_MEMORY if shared else FILES) if entry >> 61 & 1 else ANONYMOUS
                    frames[frame] = (kind, qt)
    except OSError:
        return {}
    return frames if seen_nonzero or not frames else None


def tree_pss_kib(pids):
    """For each pid: (Pss, Pss_Anon, Pss_File, Pss_Shmem, Pss of Qt's libraries) in KiB, with
    each physical page split among the processes of `pids` that map it and no others: what the tree
    holds whatever else runs on the machine. None when the frame numbers are hidden."""
    frames = {pid: resident_frames(pid) for pid in pids}
    if any(f is None for f in frames.values()):
        return None
    sharers = collections.Counter(frame for f in frames.values() for frame in f)
    result = {}
    for pid, own in frames.items():
        totals = [0.0] * 5
        for frame, (kind, qt) in own.items():
            share = PAGE / 1024 / sharers[frame]
            totals[0] += share
            totals[1 + kind] += share
            if qt:
                totals[4] += share
        result[pid] = tuple(totals)
    return result


def qt_pss_kib(pid):
    """Pss of Qt's libraries (their code, read-only data and relocated data), in KiB."""
    total, inside = 0, False
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                first = line.split(None, 1)[0]
                if not first.endswith(":"):
                    inside = QT_LIBRARY in line
                elif inside and first == "Pss:":
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def describe(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return os.path.basename(f.read().decode(errors="replace").split("\0")[0]) or "?"
    except OSError:
        return "?"


def wait_for(child, marker, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([child.stdout], [], [], 0.5)
        if ready:
            line = child.stdout.readline()
            if not line:
                break
            if line.decode(errors="replace").strip() == marker:
                return
        if child.poll() is not None:
            break
    sys.exit("no %s within %d s (exit %s)" % (marker, timeout, child.poll()))


def measure(exe, env, label):
    child = subprocess.Popen([exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                             start_new_session=True)
    try:
        wait_for(child, "BANNER-SHOWN", 60)
        wait_for(child, "DOWNLOADING", 60)
        time.sleep(2)
        best, best_parts = 0, []
        for _ in range(SAMPLES):
            time.sleep(0.5)
            pids = procfs.tree(child.pid, procfs.children())
            sizes = tree_pss_kib(pids)
            if sizes is None:  # not root: the kernel's own Pss
                sizes = {pid: pss_kib(pid) + (qt_pss_kib(pid),) for pid in pids}
            parts = [(pid, describe(pid), sizes[pid][:4], sizes[pid][4], pss_kib(pid)[0]) for pid in pids]
            total = sum(p[2][0] for p in parts)
            if total > best:
                best, best_parts = total, parts
        if child.poll() is not None:
            sys.exit("%s: the installer ended during the measurement" % label)
    finally:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child.wait()
    for pid, name, kib, qt, _ in sorted(best_parts, key=lambda p: -p[2][0]):
        print("%s   %-20s %7.1f MiB (anonymous %.1f, files %.1f, shared memory %.1f; Qt's libraries %.1f)"
              % ((label, name) + tuple(k / 1024 for k in kib) + (qt / 1024,)))
    print("%s installer, %d process(es): %.1f MiB, of which Qt's libraries %.1f (target: at most 60); "
          "the kernel's Pss, shared pages split with other processes too: %.1f"
          % (label, len(best_parts), best / 1024, sum(p[3] for p in best_parts) / 1024,
             sum(p[4] for p in best_parts) / 1024), flush=True)
    return best / 1024


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: run.sh <build dir>")
    exe = find(sys.argv[1], "bench_memory_shell")
    with tempfile.TemporaryDirectory(prefix="heyu-bench-memory.") as work:
        www = banner_site(work)
        with open(os.path.join(www, "heyu_setup.exe"), "wb") as f:
            for _ in range(PACKAGE_MIB):
                f.write(os.urandom(1 << 20))
        with HttpServer(www, "--rate", str(RATE)) as server:
            env = private_env(work, {
                "HEYU_BANNER_URL": server.base + "/webClient/jsp/flash.jsp",
                "HEYU_PACKAGE_URL": server.base + "/heyu_setup.exe",
                "HEYU_REPORT_BASE": server.base + "/webClient/client/onlineDownLoadAction.do?",
                # Nothing listens on port 9 of loopback: the manifest fails at once.
                "HEYU_MANIFEST_URL": "ftp://127.0.0.1:9/Skin/dlheyu.txt",
            })
            results = on_each_platform(env, lambda run_env, label: measure(
                exe, dict(run_env, HEYU_INSTALL_DIR=os.path.join(work, "home", "inst-" + label)), label))
    print_results("memory", results, "%.1f")


if __name__ == "__main__":
    main()
