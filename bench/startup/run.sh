#!/usr/bin/env bash
# Start-up time of the installer's window against minimal Qt programs (see startup.py).
# Usage: bench/startup/run.sh <build dir> [rounds]
# Last lines: "startup-xcb <ratio on Xvfb>", then "startup <ratio offscreen>" (installer / empty Qt window).
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/startup.py" "$@"
