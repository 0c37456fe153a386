#!/usr/bin/python3
"""scripts/package refuses, before building anything, an installer without publisher keys unless
told --allow-unsigned, and a version that cannot be part of a file name."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
KEY = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="

CASES = [
    # arguments, what stderr must say
    ([], "--allow-unsigned"),
    (["--keys", ""], "--allow-unsigned"),
    (["--keys", " ; , "], "--allow-unsigned"),
    (["--allow-unsigned", "--version", "../1.0"], "is no version"),
    (["--keys", KEY, "--version", "1.0/x"], "is no version"),
    (["--keys", KEY, "--frobnicate"], "usage"),
]


def main():
    failures = []
    for args, expected in CASES:
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run(["bash", os.path.join(ROOT, "scripts", "package"), "--out", out] + args,
                                 capture_output=True, text=True, timeout=60)
            made = os.listdir(out)
        if run.returncode != 2 or expected not in run.stderr or made or run.stdout:
            failures.append("%s: exit %d, stderr %r, made %r" % (args, run.returncode, run.stderr, made))
    for f in failures:
        print("FAIL", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
