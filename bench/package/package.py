#!/usr/bin/python3
"""The installer as users download it, one executable file, against the build tree's heyu-setup run
side by side.

  size         the file's bytes, and its bytes after gzip -9 (as a server that compresses sends it)
  first paint  from just before the program is spawned to the first picture of its window on an X
               server of the bench's own (Xvfb). Both sides are the real program, with no probe
               compiled in, so the picture is seen from outside: first_damage.c (built here with cc)
               watches the root window for the program's new top-level window and reports the first
               damage to it after it is mapped (X DAMAGE extension). One unrecorded warm-up round,
               then rounds in alternating order; every process of a program has ended before the
               next starts. Medians.
  memory       the proportional set size of the program's process tree while a download runs with
               the banner shown, as bench/memory reads it (bench/lib/tree_memory.py).

The real program finds its servers by the host names built into it, so it is given them as on a
user's machine: all but the sizes runs in a private network, mount and process namespace where
/etc/hosts names the build's default hosts as 127.0.0.1, and the bench's HTTP server on port 80
serves the sample banner, the package at the built-in URL (slowly enough that the download still
runs while the memory is read) and the report endpoint. No FTP server listens: the manifest fails at
once and the built-in URL is used, as a build without publisher keys does. The installation is
started by clicking 立即安装 with xdotool where scripts/demo.d/click-through clicks.

Last lines: "package-size <MB>", "package-gzip <MB>" (MB: 10^6 bytes), "package-first-paint
<packaged / build tree>", "package-memory <MiB of the packaged file>".
"""
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
from bench import HttpServer, Xvfb, alternating_rounds, banner_site, private_env, procfs, wait_group_ended  # noqa: E402,E501
import tree_memory  # noqa: E402

HOSTS = ("update.heyu.example", "download.heyu.example", "www.heyu.example")
TITLE = "禾屿极速在线安装"
CLICK_THROUGH = os.path.join(HERE, "..", "..", "scripts", "demo.d", "click-through")
PACKAGE_MIB = 64
RATE = 2 << 20  # bytes per second: the download lasts about half a minute
SAMPLES = 5
FILES_SHOWN = 8  # the mapped files that weigh most, listed after a memory sample
# Rounds of first paint: on a loaded machine the same program on both sides came out between 0.87
# and 1.13 in 9 rounds, between 0.85 and 1.03 in 21.
ROUNDS = 21
SIZE_TARGET_MB, FIRST_PAINT_TARGET, MEMORY_TARGET_MIB = 20, 1.2, 40


def gzip_bytes(path):
    gz = subprocess.Popen(["gzip", "-9", "-c", path], stdout=subprocess.PIPE)
    total = 0
    while chunk := gz.stdout.read(1 << 20):
        total += len(chunk)
    if gz.wait() != 0:
        sys.exit("gzip failed on %s" % path)
    return total


def fail(message, log):
    """Ends the bench with `message` and the end of what the program printed (the work folder goes)."""
    with open(log, "rb") as f:
        f.seek(max(0, os.path.getsize(log) - 2000))
        sys.exit("%s; the program's last output:\n%s" % (message, f.read().decode(errors="replace")))


def click_through_point(name):
    """A number of scripts/demo.d/click-through (the button's place, the banner's rectangle)."""
    with open(CLICK_THROUGH) as f:
        found = re.search(r"^%s='?([0-9x+]+)'?$" % name, f.read(), re.M)
    if not found:
        sys.exit("%s not found in %s" % (name, CLICK_THROUGH))
    return found.group(1)


def program_env(folder, display):
    """A user's start: the program's own HOME and folders, on the bench's display."""
    return private_env(folder, {"DISPLAY": display, "QT_QPA_PLATFORM": "xcb"})


def start(exe, env, log):
    return subprocess.Popen([exe], stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env,
                            start_new_session=True)


def end(child):
    """Ends the program and everything it started, and waits until all of it has gone."""
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    child.wait()
    wait_group_ended(child.pid)


def read_line(stream, timeout, child=None):
    """The next line of `stream` within `timeout` seconds; "" when it ends, or when `child` has
    ended first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if select.select([stream], [], [], 0.2)[0]:
            return stream.readline().decode(errors="replace").strip()
        if child is not None and child.poll() is not None:
            return ""
    return ""


# --- first paint


def first_paint_ms(exe, env, watcher, log, sizes):
    watch = subprocess.Popen([watcher], stdout=subprocess.PIPE, env={"DISPLAY": env["DISPLAY"]})
    try:
        if read_line(watch.stdout, 10) != "READY":
            sys.exit("first_damage did not start on %s" % env["DISPLAY"])
        started = time.monotonic_ns()
        child = start(exe, env, log)
        try:
            line = read_line(watch.stdout, 120, child)
        finally:
            end(child)
    finally:
        watch.kill()
        watch.wait()
    if not line.startswith("FIRST-DAMAGE "):
        log.flush()
        fail("%s: no picture of its window (exit %s)" % (exe, child.returncode), log.name)
    _, painted, window, area = line.split()
    sizes.add("%s (first damage %s)" % (window, area))
    return (int(painted) - started) / 1e6


def first_paint(programs, work, display, watcher, rounds):
    envs = {name: program_env(os.path.join(work, "paint-" + name), display) for name in programs}
    logs = {name: open(os.path.join(work, "paint-%s.log" % name), "ab") for name in programs}
    sizes = {name: set() for name in programs}
    with HttpServer(banner_site(os.path.join(work, "paint-site")), "--port", "80"):
        med = alternating_rounds(list(programs), lambda name: first_paint_ms(
            programs[name], envs[name], watcher, logs[name], sizes[name]), rounds, "first paint")
    for log in logs.values():
        log.close()
    ratio = med["packaged"] / med["build"]
    print("first paint median: packaged %.1f ms, build tree %.1f ms (window %s and %s)"
          % (med["packaged"], med["build"], "/".join(sorted(sizes["packaged"])), "/".join(sorted(sizes["build"]))))
    print("first paint packaged / build tree: %.2f (target: at most %.1f)" % (ratio, FIRST_PAINT_TARGET),
          flush=True)
    return ratio


# --- memory while downloading


def wait_until(timeout, what, check, child, log):
    deadline = time.monotonic() + timeout
    while True:
        found = check()
        if found:
            return found
        if child.poll() is not None:
            fail("the installer ended (exit %s) while waiting for the %s" % (child.returncode, what), log)
        if time.monotonic() > deadline:
            fail("no %s after %d s" % (what, timeout), log)
        time.sleep(0.2)


def xdotool(display, *args):
    return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()


def window_origin(display):
    """(x, y) of the installer's window once it is shown, else None."""
    found = xdotool(display, "search", "--onlyvisible", "--name", "^%s$" % TITLE).split()
    if not found:
        return None
    shell = dict(line.split("=", 1) for line in xdotool(display, "getwindowgeometry", "--shell", found[0]).split())
    return int(shell["X"]), int(shell["Y"])


def region_pixels(display, origin, region):
    w, h, x, y = (int(v) for v in re.split("[x+]", region))
    return subprocess.run(["import", "-silent", "-window", "root", "-crop",
                           "%dx%d+%d+%d" % (w, h, origin[0] + x, origin[1] + y), "rgb:-"],
                          env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout


def settled(display, origin, region):
    """The region of the window stays the same for a second."""
    before = region_pixels(display, origin, region)
    time.sleep(1)
    return before and before == region_pixels(display, origin, region)


def requested(log, path):
    try:
        with open(log) as f:
            return any(json.loads(line).get("path") == path for line in f if line.strip())
    except OSError:
        return False


def largest_file(folder):
    sizes = [os.path.getsize(os.path.join(root, f)) for root, _, files in os.walk(folder) for f in files]
    return max(sizes, default=0)


def memory_while_downloading(name, exe, work, www, display):
    folder = os.path.join(work, "memory-" + name)
    env = program_env(folder, display)
    server_log = os.path.join(folder, "requests.log")
    log_path = os.path.join(folder, "installer.log")
    button = [int(click_through_point(v)) for v in ("button_x", "button_y")]
    banner = click_through_point("banner")
    with HttpServer(www, "--port", "80", "--rate", str(RATE), "--log", server_log), open(log_path, "ab") as log:
        child = start(exe, env, log)

        def wait(timeout, what, check):
            return wait_until(timeout, what, check, child, log_path)

        try:
            origin = wait(60, "installer window", lambda: window_origin(display))
            wait(30, "banner request", lambda: requested(server_log, "/webClient/jsp/flash.jsp"))
            wait(30, "banner shown", lambda: settled(display, origin, banner))
            xdotool(display, "mousemove", str(origin[0] + button[0]), str(origin[1] + button[1]))
            time.sleep(0.4)
            xdotool(display, "click", "1")
            wait(60, "download under way", lambda: largest_file(env["XDG_CACHE_HOME"]) >= 1 << 20)
            time.sleep(2)
            parts = tree_memory.largest_sample(child.pid, SAMPLES)
            files = tree_memory.files_pss_kib(procfs.tree(child.pid))
            if child.poll() is not None:
                fail("%s: the installer ended during the measurement" % name, log_path)
            if largest_file(env["XDG_CACHE_HOME"]) >= PACKAGE_MIB << 20:
                fail("%s: the download ended during the measurement" % name, log_path)
        finally:
            end(child)
    for path, kib in (files or [])[:FILES_SHOWN]:
        print("memory %s     %5.1f MiB  %s" % (name, kib / 1024, path))
    return tree_memory.report("memory " + name, parts, MEMORY_TARGET_MIB)


def memory(programs, work, display):
    www = banner_site(os.path.join(work, "memory-site"))
    report = os.path.join(www, "webClient", "client")
    os.makedirs(report)
    open(os.path.join(report, "onlineDownLoadAction.do"), "w").close()
    with open(os.path.join(www, "heyu_setup.exe"), "wb") as f:
        for _ in range(PACKAGE_MIB):
            f.write(os.urandom(1 << 20))
    return {name: memory_while_downloading(name, exe, work, www, display) for name, exe in programs.items()}


# --- inside the namespace


def inside(work, packaged, build_exe, watcher, rounds):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    hosts = os.path.join(work, "hosts")
    with open(hosts, "w") as f:
        f.write("127.0.0.1 localhost\n" + "".join("127.0.0.1 %s\n" % h for h in HOSTS))
    subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)
    programs = {"packaged": packaged, "build": build_exe}
    # The server goes on as it is when its last client leaves, instead of starting afresh while
    # the next round's watcher connects.
    with Xvfb("-noreset") as display:
        paint = first_paint(programs, work, display, watcher, rounds)
        mib = memory(programs, work, display)
    print("memory packaged %.1f MiB, build tree %.1f MiB" % (mib["packaged"], mib["build"]))
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump({"first-paint": paint, "memory": mib["packaged"], "memory-build": mib["build"]}, f)


# --- outside


def build_watcher(work):
    out = os.path.join(work, "first_damage")
    cc = shutil.which("cc") or sys.exit("no C compiler (cc)")
    subprocess.run([cc, "-O2", "-std=c11", "-Wall", "-Wextra", "-o", out, os.path.join(HERE, "first_damage.c"),
                    "-lXdamage", "-lX11"], check=True)
    return out


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--inside":
        inside(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6]))
        return
    if len(sys.argv) < 3:
        sys.exit("usage: run.sh <packaged file> <build dir> [rounds]")
    packaged = os.path.abspath(sys.argv[1])
    build_exe = os.path.abspath(os.path.join(sys.argv[2], "shell", "heyu-setup"))
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else ROUNDS
    for exe in (packaged, build_exe):
        if not os.access(exe, os.X_OK):
            sys.exit("%s is no program" % exe)

    size = os.path.getsize(packaged)
    gz = gzip_bytes(packaged)
    print("size: %d bytes (%.2f MB; target: at most %d), after gzip -9 %d bytes (%.2f MB); build tree's "
          "heyu-setup %d bytes" % (size, size / 1e6, SIZE_TARGET_MB, gz, gz / 1e6, os.path.getsize(build_exe)),
          flush=True)

    with tempfile.TemporaryDirectory(prefix="heyu-bench-package.") as work:
        os.chmod(work, 0o755)
        watcher = build_watcher(work)
        namespaces = ["--net", "--mount", "--pid", "--fork", "--kill-child", "--mount-proc"]
        if os.getuid() != 0:
            namespaces = ["--user", "--map-root-user"] + namespaces
        status = subprocess.run(["unshare"] + namespaces + [sys.executable, os.path.abspath(__file__), "--inside",
                                                            work, packaged, build_exe, watcher, str(rounds)]).returncode
        if status != 0:
            sys.exit(status)
        with open(os.path.join(work, "results.json")) as f:
            results = json.load(f)

    print("package-size %.2f" % (size / 1e6))
    print("package-gzip %.2f" % (gz / 1e6))
    print("package-first-paint %.2f" % results["first-paint"])
    print("package-memory %.1f" % results["memory"])


if __name__ == "__main__":
    main()
