#!/usr/bin/python3
"""Writes a statistics endpoint's access log of at least SIZE bytes (a few MiB more) in the form deploy/nginx.conf's
log format heyu_report gives it: 64 days, 200 distributors, the four report types in the
proportions of a release (most verified), one line in a thousand of another form.
usage: make_log.py FILE SIZE"""
import random
import sys

path, size = sys.argv[1], int(sys.argv[2])
rng = random.Random(24)
distributors = ["oem-%03d" % i for i in range(190)] + ["%E7%A6%BE%E5%B1%BF-" + str(i) for i in range(9)] + [""]
types = "1" * 90 + "2" * 2 + "3" * 3 + "4" * 5
lines = []
for i in range(20000):
    if i % 1000 == 999:
        lines.append('127.0.0.1 - - [01/Jan/2026:00:00:00 +0000] "GET / HTTP/1.1" 404 153 "-" "curl/7.88.1"\n')
        continue
    lines.append('2026-01-01T%02d:%02d:%02d+08:00 198.51.%d.%d oemid=%s type=%s "heyu-setup"\n' % (
        rng.randrange(24), rng.randrange(60), rng.randrange(60), rng.randrange(256), rng.randrange(256),
        rng.choice(distributors), rng.choice(types)))
block = "".join(lines).encode()
days = 64
per_day = -(-size // days // len(block))  # rounded up: at least SIZE bytes in all
with open(path, "wb") as f:
    for day in range(days):
        stamp = ("2026-%02d-%02d" % (1 + day // 28, 1 + day % 28)).encode()
        dated = block.replace(b"2026-01-01", stamp)
        for _ in range(per_day):
            f.write(dated)
