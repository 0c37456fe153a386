"""What the Python benchmarks share: finding a built program, an X server of their own, and the
two platforms every window benchmark runs on (offscreen, as the GUI tests run, and Xvfb, where a
window that waited for OpenGL would show it)."""
import os
import shutil
import statistics
import subprocess
import sys
import time

SOURCE = os.path.dirname(os.path.abspath(__file__))
SERVERS = os.path.join(SOURCE, "..", "..", "tests", "servers")
sys.path.insert(0, os.path.join(SOURCE, "..", "..", "tests", "support"))
import procfs  # noqa: E402,F401  (re-exported for the benchmarks)


def find(build, name):
    for root, _, files in os.walk(build):
        if name in files:
            path = os.path.join(root, name)
            if os.access(path, os.X_OK):
                return path
    sys.exit("%s not built in %s" % (name, build))


class Xvfb:
    """An X server of its own on a free display, ended with the context; `options` are added to
    its command line."""

    def __init__(self, *options):
        self.options = list(options)

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp"] + self.options, pass_fds=(write_fd,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            display = f.readline().strip()
        if not display:
            self.server.kill()
            sys.exit("Xvfb did not start")
        return ":" + display

    def __exit__(self, *exc):
        self.server.kill()
        self.server.wait()


def wait_group_ended(pgid, timeout=20):
    """Waits until every process of the group has ended: nothing of one run goes on into the next."""
    deadline = time.monotonic() + timeout
    while procfs.group_members(pgid) and time.monotonic() < deadline:
        time.sleep(0.02)


def alternating_rounds(names, run_once, rounds, label):
    """run_once(name) gives milliseconds. One unrecorded warm-up run of each name first (libraries
    into the page cache, the files a first start writes), then `rounds` rounds, each begun by the
    next name in turn so that none always runs first; prints each round. Returns the median
    milliseconds of each name."""
    for name in names:
        run_once(name)
    times = {name: [] for name in names}
    for r in range(rounds):
        for name in names[r % len(names):] + names[:r % len(names)]:
            times[name].append(run_once(name))
        print("%s round %d: " % (label, r + 1) +
              ", ".join("%s %.1f ms" % (n, times[n][-1]) for n in names), flush=True)
    return {n: statistics.median(v) for n, v in times.items()}


def on_each_platform(env, measure):
    """measure(env, label) offscreen, then on Xvfb where it is installed; the results by label."""
    results = {"offscreen": measure(dict(env, QT_QPA_PLATFORM="offscreen"), "offscreen")}
    if shutil.which("Xvfb"):
        with Xvfb() as display:
            results["xcb"] = measure(dict(env, QT_QPA_PLATFORM="xcb", DISPLAY=display), "xcb")
    return results


def print_results(name, results, form):
    """The benchmark's last lines: "<name>-xcb <value>" where Xvfb ran, then "<name> <value>"."""
    if "xcb" in results:
        print(("%s-xcb " + form) % (name, results["xcb"]))
    print(("%s " + form) % (name, results["offscreen"]))


DEMO_SITE = os.path.join(SOURCE, "..", "..", "scripts", "demo.d")


def banner_site(work):
    """Lays out <work>/www with the demo site's sample banner (page and pictures) at the path the
    installer asks for; returns it."""
    www = os.path.join(work, "www")
    jsp = os.path.join(www, "webClient", "jsp")
    os.makedirs(jsp)
    shutil.copy(os.path.join(DEMO_SITE, "flash.html"), os.path.join(jsp, "flash.jsp"))
    for picture in ("scene.png", "scene@2x.png"):
        shutil.copy(os.path.join(DEMO_SITE, picture), jsp)
    return www


def private_env(work, settings):
    """The environment for a program that keeps everything it writes below `work` and talks to
    loopback only, on no display yet, with `settings` added."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    for name, sub in (("HOME", "home"), ("TMPDIR", "tmp"), ("XDG_CONFIG_DIRS", "etc"),
                      ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run")):
        env[name] = os.path.join(work, sub)
        os.makedirs(env[name])
    # The installer takes a TMPDIR and a runtime folder (its one-instance lock) that nobody else may
    # enter, and passes over any other: an installer of another run then never stands in the way.
    os.chmod(env["TMPDIR"], 0o700)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    env["no_proxy"] = "*"
    env.update(settings)
    return env


class HttpServer:
    """tests/servers/http_server.py serving `root` with `args`; `base` is its URL."""

    def __init__(self, root, *args):
        self.root, self.args = root, list(args)

    def __enter__(self):
        self.server = subprocess.Popen(["/usr/bin/python3", os.path.join(SERVERS, "http_server.py"),
                                        "--root", self.root] + self.args, stdout=subprocess.PIPE)
        self.base = "http://127.0.0.1:%d" % int(self.server.stdout.readline().split()[1])
        return self

    def __exit__(self, *exc):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
