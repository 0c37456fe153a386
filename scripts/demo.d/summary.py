#!/usr/bin/python3
"""Prints what the demo's site saw while the installer ran and what the installation left behind.

usage: summary.py <work folder> <install folder>
Reads <work>/logs: vsftpd.log (the manifest fetches), slow-handshakes.log (slow_handshake.py),
heyu-download.log (nginx: the package requests of every mirror and the download server) and
heyu-report.log (nginx: the statistics endpoint, one line per report).
"""
import json
import os
import re
import sys

REPORT_TYPES = {"1": "MD5 matched", "2": "MD5 mismatch or failed signature", "3": "no MD5 known",
                "4": "cancelled"}


def lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if line.strip()]
    except OSError:
        return []


def show(title, found, none="none"):
    print(title)
    for line in found:
        print("    " + line)
    if not found:
        print("    " + none)


def main():
    work, folder = sys.argv[1:3]
    logs = os.path.join(work, "logs")
    names = {}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "hosts")) as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if len(fields) >= 2:
                names[fields[0]] = fields[1]

    print("install folder: %s" % folder)
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            print("    %-20s %9d bytes" % (name, os.path.getsize(os.path.join(folder, name))))
    else:
        print("    (not created)")

    show("manifest fetches (vsftpd.log):",
         [line for line in lines(os.path.join(logs, "vsftpd.log")) if "DOWNLOAD" in line])

    probes = []
    for line in lines(os.path.join(logs, "slow-handshakes.log")):
        e = json.loads(line)
        addr, port = e["mirror"].rsplit(":", 1)
        probes.append("%-24s after %d dropped SYN(s), %.2f s" % (
            "%s:%s" % (names.get(addr, addr), port), e["dropped_syns"], e["waited_s"]))
    show("connects let through the slow handshakes:", probes,
         "none (the installer calls off its slower probes once a faster mirror has answered)")

    show("package requests (nginx, heyu-download.log):",
         lines(os.path.join(logs, "heyu-download.log")))

    reports = lines(os.path.join(logs, "heyu-report.log"))
    print("reports received by the statistics endpoint (nginx, heyu-report.log):")
    for line in reports:
        print("    " + line)
        kind = re.search(r" type=(\S*)", line)
        kind = kind.group(1) if kind else ""
        print("        type %s: %s" % (kind, REPORT_TYPES.get(kind, "unknown")))
    if not reports:
        print("    none")

    try:
        with open(os.path.join(folder, "starter-ran")) as f:
            starts = int(f.read().strip() or 0)
    except (OSError, ValueError):
        starts = 0
    if starts:
        print("Starter.exe ran: yes, %d time(s) (counted in %s/starter-ran)" % (starts, folder))
    else:
        print("Starter.exe ran: no")


if __name__ == "__main__":
    sys.exit(main())
