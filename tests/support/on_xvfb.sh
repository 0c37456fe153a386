#!/usr/bin/env bash
# Runs a command on a display of its own: a new Xvfb, ended when the command ends.
#   on_xvfb.sh <command> [args...]
set -uo pipefail
fd_file=$(mktemp "${TMPDIR:-/tmp}/heyu-xvfb.XXXXXX")
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
server=$!
for _ in $(seq 100); do
  [ -s "$fd_file" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
display=$(head -1 "$fd_file")
rm -f "$fd_file"
if [ -z "$display" ]; then
  echo "on_xvfb: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
