#!/usr/bin/python3
"""Start-up time of the installer against minimal Qt programs.

Each program is started as a child of this script; the time runs from just before the child is
spawned (CLOCK_MONOTONIC) to the monotonic time the child prints at its first window picture:
  shell    the installer's real application object, up to the first picture of the main window
           with the location page (bench_startup_shell)
  empty    a minimal Qt Widgets program showing an empty 460 x 302 window (bench_startup_empty)
The banner page server answers on loopback. Rounds alternate the order of the programs; one
unrecorded warm-up round comes first. A round waits until every process of the one before it has
ended.
All of it runs twice: on the offscreen platform, as the GUI tests run, and on an X server of its
own (Xvfb, QT_QPA_PLATFORM=xcb), where a window that waited for OpenGL would show it.
Last lines: "startup-xcb <median shell / median empty on Xvfb>" (when Xvfb is installed), then
"startup <median shell / median empty offscreen>".
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from bench import (HttpServer, alternating_rounds, banner_site, find, on_each_platform, print_results,  # noqa: E402
                   private_env, wait_group_ended)


def run_once(exe, env):
    start = time.monotonic_ns()
    child = subprocess.Popen([exe], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                             start_new_session=True)
    try:
        out, err = child.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        sys.exit("%s: no first paint within 120 s" % exe)
    painted = None
    for line in out.decode(errors="replace").splitlines():
        if line.startswith("FIRST-PAINT "):
            painted = int(line.split()[1])
    if painted is None:
        sys.exit("%s: no first paint (exit %s): %s" % (exe, child.returncode, err.decode(errors="replace")[-2000:]))
    # Whatever the child started ends with it; nothing of it runs into the next measurement.
    wait_group_ended(child.pid)
    return (painted - start) / 1e6


def measure(programs, env, rounds, label):
    med = alternating_rounds(list(programs), lambda name: run_once(programs[name], env), rounds, label)
    print("%s median to first paint: installer %.1f ms, empty Qt window %.1f ms"
          % (label, med["shell"], med["empty"]))
    print("%s installer / empty window: %.2f (target: at most 2)" % (label, med["shell"] / med["empty"]),
          flush=True)
    return med["shell"] / med["empty"]


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: run.sh <build dir> [rounds]")
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    programs = {
        "shell": find(build, "bench_startup_shell"),
        "empty": find(build, "bench_startup_empty"),
    }

    with tempfile.TemporaryDirectory(prefix="heyu-bench-startup.") as work:
        with HttpServer(banner_site(work)) as server:
            env = private_env(work, {"HEYU_BANNER_URL": server.base + "/webClient/jsp/flash.jsp"})
            ratios = on_each_platform(env, lambda run_env, label: measure(programs, run_env, rounds, label))
    print_results("startup", ratios, "%.2f")


if __name__ == "__main__":
    main()
