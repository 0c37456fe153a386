#!/usr/bin/python3
"""Quit stress: many headless runs of the installer (quit_stress_driver), each quitting at a random
moment of an installation, against servers on loopback:
  - the update server (FTP) with a manifest listing a dead mirror (a port whose accept queue is
    full, so its connect probe runs into the time-out) and a slow one (the download server);
  - the download server (HTTP), sending the setup package slowly;
  - the statistics and banner server (HTTP), logging every request;
  - a setup package that sleeps a little before it ends (heyu_stress_slow_setup, padded).
Runs take turns quitting during the probes, the download, a sent state message and the setup run,
plus runs at any moment; most quit with the progress page's quit button (confirmed), some with the
close button. Every run checks:
  - the process ended by itself with exit status 0 and no sanitizer report;
  - it ended within 10 s of the quit;
  - a quit confirmed on the progress page, or a close while the run went on (which asks the same
    question), reached the statistics server as report type 4, and a close that asked nothing sent
    none;
  - a setup program that had started still finishes on its own;
  - no process of the run other than that setup program outlives it by more than 10 s.
Prints one line per run and a summary; exits 1 when any run failed.
"""
import argparse
import hashlib
import json
import os
import random
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import procfs  # noqa: E402

QUIT_LIMIT_S = 10.0
RUN_LIMIT_S = 120.0
CONNECT_TIMEOUT_MS = 1500
PACKAGE_SIZE = 3 << 20
DOWNLOAD_RATE = 1 << 20  # bytes per second: about 3 s of download
SETUP_MS = 1000
PHASES = ["probes", "download", "state", "setup", "any"]
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "ERROR: UndefinedBehaviorSanitizer", "AddressSanitizer:DEADLYSIGNAL")


def start_server(servers, script, args):
    proc = subprocess.Popen(["/usr/bin/python3", os.path.join(servers, script)] + args,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = proc.stdout.readline().decode()
    if not line.startswith("PORT "):
        proc.kill()
        sys.exit("%s did not start" % script)
    return proc, int(line.split()[1])


class Blackhole:
    """A loopback port that never answers: its accept queue is full, so SYNs are dropped."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(0)
        self.port = self.listener.getsockname()[1]
        self.fillers = []
        for _ in range(8):
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", self.port))
            self.fillers.append(s)
        time.sleep(0.2)
        probe = socket.socket()
        probe.settimeout(0.5)
        try:
            probe.connect(("127.0.0.1", self.port))
            sys.exit("could not make a port that never answers")
        except (socket.timeout, TimeoutError):
            pass
        finally:
            probe.close()


def group_members(pgid):
    """The process group's live members with their programs."""
    members = []
    for pid in procfs.group_members(pgid):
        try:
            members.append((pid, os.readlink("/proc/%d/exe" % pid)))
        except OSError:
            continue  # ended meanwhile
    return members


def read_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except OSError:
        return []


def reports_of(log, oemid):
    types = []
    for line in read_lines(log):
        try:
            entry = json.loads(line)
        except ValueError:
            continue
        if entry.get("path") != "/webClient/client/onlineDownLoadAction.do":
            continue
        query = urllib.parse.parse_qs(entry.get("query", ""))
        if query.get("oemid") == [oemid]:
            types.append(query.get("type", ["?"])[0])
    return types


def quit_ns(out_path):
    for line in read_lines(out_path):
        if line.startswith("QUIT "):
            return int(line.split()[1])
    return None


def wait_exit(child, out_path):
    """Waits for the child to end: at most RUN_LIMIT_S in all, and QUIT_LIMIT_S + 5 s once it has
    quit. Returns the CLOCK_MONOTONIC ns of its end, or None when it had to be killed."""
    fd = os.pidfd_open(child.pid)
    try:
        poller = select.poll()
        poller.register(fd, select.POLLIN)
        start = time.monotonic_ns()
        while not poller.poll(200):
            now = time.monotonic_ns()
            quit = quit_ns(out_path)
            if (now - start) / 1e9 > RUN_LIMIT_S or (quit is not None and (now - quit) / 1e9 > QUIT_LIMIT_S + 5):
                child.kill()  # the driver only: the browser engine's processes end with it
                child.wait()
                return None
        ended = time.monotonic_ns()
    finally:
        os.close(fd)
    child.wait()
    return ended


def one_run(k, args, world, rng):
    phase = PHASES[k % len(PHASES)]
    method = "close" if rng.random() < 0.2 else "cancel"
    delay = {"probes": rng.randrange(0, CONNECT_TIMEOUT_MS),
             "download": rng.randrange(0, PACKAGE_SIZE * 1000 // DOWNLOAD_RATE),
             "setup": rng.randrange(0, SETUP_MS),
             "state": 0,
             "any": rng.randrange(0, CONNECT_TIMEOUT_MS + PACKAGE_SIZE * 1000 // DOWNLOAD_RATE + SETUP_MS + 1000)
             }[phase]
    state = rng.choice(["running", "final"])
    oemid = "stress%d" % k
    run = os.path.join(world["root"], "run%d" % k)
    for sub in ("bin", "tmp", "etc", "data", "home", "cache"):
        os.makedirs(os.path.join(run, sub))
    # Private, or the installer passes it over as TMPDIR and as its runtime folder.
    os.chmod(os.path.join(run, "tmp"), 0o700)
    with open(os.path.join(run, "bin", "oem.ini"), "w") as f:
        f.write("[oem]\nOemID=%s\n" % oemid)
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "offscreen",
        "HOME": os.path.join(run, "home"),
        "TMPDIR": os.path.join(run, "tmp"),
        "XDG_RUNTIME_DIR": os.path.join(run, "tmp"),
        "XDG_CONFIG_DIRS": os.path.join(run, "etc"),
        "XDG_DATA_HOME": os.path.join(run, "data"),
        "XDG_CACHE_HOME": os.path.join(run, "cache"),
        "no_proxy": "*",
        "HEYU_SLOW_SETUP_MS": str(SETUP_MS),
    })
    cmd = [args.driver, "--exe-dir", os.path.join(run, "bin"),
           "--manifest", world["manifest"], "--package", world["package"],
           "--report", world["report"], "--banner", world["banner"],
           "--connect-timeout-ms", str(CONNECT_TIMEOUT_MS),
           "--phase", phase, "--delay-ms", str(delay), "--method", method, "--state", state]
    out_path, err_path = os.path.join(run, "stdout"), os.path.join(run, "stderr")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        child = subprocess.Popen(cmd, stdout=out, stderr=err, env=env, start_new_session=True)
    ended = wait_exit(child, out_path)
    problems = []
    if ended is None:
        problems.append("hung: killed")
        ended = time.monotonic_ns()

    lines = read_lines(out_path)
    quit_line = next((l.split() for l in lines if l.startswith("QUIT ")), None)
    quit_s = None
    observed, used = "-", method
    if quit_line is None:
        problems.append("never quit")
    else:
        observed, used = quit_line[2], quit_line[3]
        quit_s = (ended - int(quit_line[1])) / 1e9
        if quit_s > QUIT_LIMIT_S:
            problems.append("ended %.1f s after the quit" % quit_s)
    if child.returncode != 0:
        if child.returncode < 0:
            problems.append("killed by signal %s" % signal.Signals(-child.returncode).name)
        else:
            problems.append("exit status %d" % child.returncode)
    errors = "\n".join(read_lines(err_path))
    if any(mark in errors for mark in SANITIZER_MARKS):
        problems.append("sanitizer report")
    if quit_line is not None and "LOOP-END" not in "\n".join(lines):
        problems.append("modal loop never ended")

    reports = reports_of(world["stats_log"], oemid)
    asked = any(l.startswith("ASKED ") for l in lines)
    if used == "cancel":
        if not asked:
            problems.append("quit question not asked")
        if "4" not in reports:
            problems.append("no cancel report (type 4)")
    elif asked:
        # A close while the run goes on asks as the quit button does; confirmed, it reports the cancel.
        if "4" not in reports:
            problems.append("no cancel report (type 4) for a confirmed close")
    elif "4" in reports:
        problems.append("a cancel report for a close that asked nothing")

    # What outlives the installer: a setup program already started goes on and finishes; nothing
    # else of the run may stay.
    install = os.path.join(run, "data", "禾屿")
    package_name = "/heyuheyu-setup"
    setup_seen = False
    deadline = time.monotonic() + QUIT_LIMIT_S
    while True:
        members = group_members(child.pid)
        others = [exe for _, exe in members if not exe.endswith(package_name)]
        setup_seen = setup_seen or len(others) < len(members)
        if not others or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    if others:
        problems.append("left running: %s" % ", ".join(sorted(set(os.path.basename(e) for e in others))))
    if setup_seen:
        done = os.path.join(install, "setup-done")
        limit = time.monotonic() + SETUP_MS / 1000 + 5
        while not os.path.exists(done) and time.monotonic() < limit:
            time.sleep(0.05)
        if not os.path.exists(done):
            problems.append("the started setup program did not finish")

    status = "ok" if not problems else "FAIL: " + "; ".join(problems)
    print("run %3d: %-8s %-13s %-6s delay %5d ms  quit->exit %s  reports %s  %s" % (
        k + 1, phase, observed, used, delay, "%.2f s" % quit_s if quit_s is not None else "-",
        ",".join(reports) or "-", status), flush=True)
    if problems:
        tail = errors[-3000:]
        if tail:
            print("    stderr (end):\n    " + tail.replace("\n", "\n    "), flush=True)
        world["kept"].append(run)
    else:
        shutil.rmtree(run, ignore_errors=True)
    return {"ok": not problems, "quit_s": quit_s, "observed": observed}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--setup", required=True)
    ap.add_argument("--servers", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servers"))
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    args = ap.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    rng = random.Random(seed)
    print("quit stress: %d runs, seed %d" % (args.runs, seed), flush=True)

    root = tempfile.mkdtemp(prefix="heyu-quit-stress.")
    servers = []
    world = {"root": root, "kept": []}
    try:
        www = os.path.join(root, "www")
        os.makedirs(os.path.join(www, "webClient", "jsp"))
        os.makedirs(os.path.join(root, "pkg"))
        os.makedirs(os.path.join(root, "ftp", "Skin"))
        with open(os.path.join(www, "webClient", "jsp", "flash.jsp"), "w") as f:
            f.write("<html><body style='background:#3a8ee6'>banner</body></html>")
        with open(args.setup, "rb") as f:
            package = f.read()
        package += b"\0" * max(0, PACKAGE_SIZE - len(package))
        with open(os.path.join(root, "pkg", "heyu_setup.exe"), "wb") as f:
            f.write(package)

        world["stats_log"] = os.path.join(root, "stats.log")
        stats, stats_port = start_server(args.servers, "http_server.py",
                                         ["--root", www, "--log", world["stats_log"]])
        servers.append(stats)
        slow, slow_port = start_server(args.servers, "http_server.py",
                                       ["--root", os.path.join(root, "pkg"), "--rate", str(DOWNLOAD_RATE)])
        servers.append(slow)
        dead = Blackhole()
        with open(os.path.join(root, "ftp", "Skin", "dlheyu.txt"), "w") as f:
            f.write("[DLurl]\r\n0=http://127.0.0.1:%d/heyu_setup.exe\r\n1=http://127.0.0.1:%d/heyu_setup.exe\r\n"
                    "[MD5]\r\nMd5=%s\r\n" % (dead.port, slow_port, hashlib.md5(package).hexdigest()))
        ftp, ftp_port = start_server(args.servers, "ftp_server.py", ["--root", os.path.join(root, "ftp")])
        servers.append(ftp)
        world.update({
            "manifest": "ftp://127.0.0.1:%d/Skin/dlheyu.txt" % ftp_port,
            "package": "http://127.0.0.1:%d/heyu_setup.exe" % slow_port,
            "report": "http://127.0.0.1:%d/webClient/client/onlineDownLoadAction.do?" % stats_port,
            "banner": "http://127.0.0.1:%d/webClient/jsp/flash.jsp" % stats_port,
        })

        results = [one_run(k, args, world, rng) for k in range(args.runs)]
    finally:
        for proc in servers:
            proc.kill()
            proc.wait()
        if args.keep:
            print("work folder kept: %s" % root)
        elif world["kept"]:
            print("folders of failed runs kept under %s" % root)
            for entry in os.listdir(root):
                if os.path.join(root, entry) not in world["kept"]:
                    shutil.rmtree(os.path.join(root, entry), ignore_errors=True)
        else:
            shutil.rmtree(root, ignore_errors=True)

    failures = sum(1 for r in results if not r["ok"])
    times = [r["quit_s"] for r in results if r["quit_s"] is not None]
    phases = {}
    for r in results:
        phases[r["observed"]] = phases.get(r["observed"], 0) + 1
    print("quit moments as the window showed them: " +
          ", ".join("%s %d" % (p, n) for p, n in sorted(phases.items())))
    if times:
        print("quit to exit: median %.2f s, max %.2f s (limit %.0f s)" %
              (statistics.median(times), max(times), QUIT_LIMIT_S))
    print("quit-stress runs %d failures %d" % (len(results), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
