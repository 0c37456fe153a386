#!/usr/bin/python3
"""Prints what the demo's site saw and what the installation left behind.

usage: summary.py <work folder> <install folder> <hosts file>
Reads <work>/logs: download.log and mirror3.log (tests/servers/http_server.py), slow-mirrors.log
(laggy_mirror.py) and www.log (www_server.py).
"""
import json
import os
import sys

REPORT_TYPES = {"1": "MD5 matched", "2": "MD5 mismatch", "3": "no MD5 known", "4": "cancelled"}


def entries(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


def main():
    work, folder, hosts_file = sys.argv[1:4]
    logs = os.path.join(work, "logs")
    names = {}
    with open(hosts_file) as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if len(fields) >= 2:
                names[fields[0]] = fields[1]

    def host(addr_port):
        addr, port = addr_port.rsplit(":", 1)
        name = names.get(addr, addr)
        return name if port == "80" else "%s:%s" % (name, port)

    print("install folder: %s" % folder)
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            print("    %-20s %9d bytes" % (name, os.path.getsize(os.path.join(folder, name))))
    else:
        print("    (not created)")

    print("connect probes answered by the slow mirrors:")
    slow = entries(os.path.join(logs, "slow-mirrors.log"))
    probes = [e for e in slow if e.get("event") == "connect"]
    for e in probes:
        print("    %-20s after %d dropped SYN(s), %.2f s" % (host(e["mirror"]), e["dropped_syns"],
                                                          e["waited_s"]))
    if not probes:
        print("    none")

    print("package requests (the mirror the installer chose):")
    gets = [(host(e["mirror"]), e["path"]) for e in slow if e.get("event") == "request"]
    for log, where in (("mirror3.log", "mirror3.heyu.test:8080"), ("download.log", "download.heyu.test")):
        gets += [(where, e["target"]) for e in entries(os.path.join(logs, log))]
    for where, path in gets:
        print("    http://%s%s" % (where, path))
    if not gets:
        print("    none")

    print("reports received by the statistics server:")
    reports = [e for e in entries(os.path.join(logs, "www.log"))
               if e["path"].endswith("/onlineDownLoadAction.do")]
    for e in reports:
        kind = e["query"].rsplit("type=", 1)[-1]
        print("    %s %s?%s" % (e["time"], e["path"], e["query"]))
        print("        type %s (%s), user agent %s" % (kind, REPORT_TYPES.get(kind, "unknown"),
                                                     e["user_agent"]))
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
