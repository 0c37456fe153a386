#!/usr/bin/python3
"""Memory of the installer while it downloads with its banner page shown.

bench_memory_shell (the installer's real application object) is started against loopback servers:
an HTTP server with the demo site's sample banner (page and picture) and a package sent slowly
enough that the download is still running while the memory is read; the update server is
unreachable, so the built-in package URL is used. Once the banner page is shown, the program starts
the installation by itself. Two seconds after the first progress, the proportional set size (Pss)
of the installer and of every process under it is summed, five times half a second apart; the
largest sum counts. The banner is drawn by the installer itself, so the tree is one process.
Run as root, each physical page is split among the tree's processes only (bench/lib/tree_memory.py),
so the figure is what the tree holds whatever else runs; otherwise the kernel's Pss is summed.
All of it runs on the offscreen platform and, where Xvfb is installed, once more on an X server.
Last lines: "memory-xcb <MiB>" (with Xvfb), then "memory <MiB>" (offscreen).
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from bench import HttpServer, banner_site, find, on_each_platform, print_results, private_env  # noqa: E402
import tree_memory  # noqa: E402

PACKAGE_MIB = 64
SAMPLES = 5
RATE = 2 << 20  # bytes per second: the download lasts about half a minute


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
        parts = tree_memory.largest_sample(child.pid, SAMPLES)
        if child.poll() is not None:
            sys.exit("%s: the installer ended during the measurement" % label)
    finally:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child.wait()
    return tree_memory.report(label, parts, 60)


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
