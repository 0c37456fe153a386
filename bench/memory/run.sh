#!/usr/bin/env bash
# Memory of the installer while it downloads with its banner shown
# (see memory.py). Usage: bench/memory/run.sh <build dir>
# Last lines: "memory-xcb <MiB on Xvfb>", then "memory <MiB offscreen>".
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/memory.py" "$@"
