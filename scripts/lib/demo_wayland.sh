#!/usr/bin/env bash
# scripts/demo [--dev] --wayland: the headless demo's road on a headless Wayland compositor instead of
# Xvfb. The installer runs there as a native Wayland window; a script presses Enter in the folder
# box through a virtual keyboard (wtype), clicks "完成" through a virtual pointer
# (heyu_virtual_pointer, the wlroots virtual pointer protocol) and saves a screenshot of each page
# with grim. The compositor is sway with its headless backend (run as an unprivileged user when
# the demo runs as root, since sway refuses root), started and ended around the whole demo by
# tests/support/on_sway.sh. Its arguments (--dev) are passed on to scripts/demo.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/setup
set +e
HEYU_DEMO_WAYLAND=1 tests/support/on_sway.sh bash scripts/demo --headless "$@"
status=$?
set -e
if [ "$status" = 77 ]; then
  echo "demo: no headless Wayland compositor could be started (see above)" >&2
  exit 1
fi
exit "$status"
