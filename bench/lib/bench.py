"""What the Python benchmarks share: finding a built program, an X server of their own, and the
two platforms every window benchmark runs on (offscreen, as the GUI tests run, and Xvfb, where a
window that waited for OpenGL would show it)."""
import os
import shutil
import subprocess
import sys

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
    """An X server of its own on a free display, ended with the context."""

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp"], pass_fds=(write_fd,),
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
