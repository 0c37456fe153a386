#!/usr/bin/env bash
# The installer as users download it (one executable file) against the build tree's heyu-setup:
# size, size after gzip -9, first paint on Xvfb and memory while downloading (see package.py).
# Usage: bench/package/run.sh <packaged file> <build dir> [rounds]
# Last lines: "package-size <MB>", "package-gzip <MB>", "package-first-paint <packaged / build tree>",
# "package-memory <MiB>".
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/package.py" "$@"
