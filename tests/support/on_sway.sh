#!/usr/bin/env bash
# Runs a command as a client of a Wayland compositor of its own: a new headless sway, ended when the
# command ends. Exits 77 (a skipped test) with the reason when the compositor cannot be started.
#   on_sway.sh <command> [args...]
#
# sway refuses to run as root; under root it runs as the unprivileged user HEYU_SWAY_USER (default
# nobody) in a runtime folder of its own, and the command stays with the caller, reaching the
# compositor through the socket's full path. The command gets WAYLAND_DISPLAY, SWAYSOCK (for
# swaymsg) and QT_QPA_PLATFORM=wayland.
set -uo pipefail

skip() {
  echo "on_sway: skipped: $*" >&2
  exit 77
}

command -v sway >/dev/null || skip "sway is not installed (scripts/setup installs it)"
command -v swaymsg >/dev/null || skip "swaymsg is not installed"

# The compositor's folder lies where its user can reach it, whatever TMPDIR the caller has.
base=${TMPDIR:-/tmp}
[ "$(id -u)" -ne 0 ] || base=/tmp
runtime=$(mktemp -d "$base/heyu-sway.XXXXXX") || skip "no runtime folder"
client_runtime=$(mktemp -d "${TMPDIR:-/tmp}/heyu-sway-client.XXXXXX") || skip "no runtime folder"
server= keyboard=
cleanup() {
  if [ -n "$keyboard" ]; then
    kill "$keyboard" 2>/dev/null
    wait "$keyboard" 2>/dev/null
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$runtime" "$client_runtime"
}
trap cleanup EXIT

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=${HEYU_SWAY_USER:-nobody}
  uid=$(id -u "$user" 2>/dev/null) || skip "no user '$user' to run sway as (it refuses root)"
  gid=$(id -g "$user")
  [ "$uid" -ne 0 ] || skip "user '$user' is root; sway refuses root"
  command -v setpriv >/dev/null || skip "setpriv is missing, needed to run sway as '$user'"
  chown "$uid:$gid" "$runtime" || skip "cannot hand the runtime folder to '$user'"
  as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --)
fi
chmod 700 "$runtime" "$client_runtime"

# One output the size of the X server's screen (of HEYU_SWAY_SCALE, default 1, physical pixels per
# layout pixel); no Xwayland, so every window is a native one.
scale=${HEYU_SWAY_SCALE:-1}
case $scale in
  1 | 2) ;;
  *) skip "HEYU_SWAY_SCALE must be 1 or 2, not '$scale'" ;;
esac
config=$runtime/config
printf '%s\n' 'xwayland disable' \
  "output HEADLESS-1 resolution $((1024 * scale))x$((768 * scale)) position 0 0 scale $scale" >"$config"
[ ${#as_user[@]} -eq 0 ] || chown "$uid:$gid" "$config"

log=$client_runtime/sway.log
"${as_user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --config "$config" >"$log" 2>&1 &
server=$!

socket= ipc=
for _ in $(seq 100); do
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -print -quit 2>/dev/null)
  ipc=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*' -print -quit 2>/dev/null)
  [ -n "$socket" ] && [ -n "$ipc" ] && SWAYSOCK=$ipc swaymsg -t get_outputs >/dev/null 2>&1 && break
  socket= ipc=
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$socket" ]; then
  tail -5 "$log" | sed 's/^/  sway: /' >&2
  skip "the headless compositor did not start"
fi

# A seat without a keyboard gives no window the keyboard focus, so none would ever be active: a
# virtual keyboard (wtype's, idle for as long as it waits) joins the seat first.
command -v wtype >/dev/null || skip "wtype is not installed (scripts/setup installs it)"
WAYLAND_DISPLAY=$socket wtype -s 86400000 2>>"$log" &
keyboard=$!
for _ in $(seq 50); do
  SWAYSOCK=$ipc swaymsg -r -t get_seats 2>/dev/null | grep -q '"type": "keyboard"' && break
  kill -0 "$keyboard" 2>/dev/null || skip "no virtual keyboard could join the seat"
  sleep 0.1
done

# The command runs in the background so that a stop signal (a test's timeout) ends it and the
# compositor at once instead of leaving them behind.
WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc XDG_RUNTIME_DIR=$client_runtime QT_QPA_PLATFORM=wayland "$@" &
child=$!
trap 'kill "$child" 2>/dev/null; exit 143' TERM INT HUP
wait "$child"
status=$?
while kill -0 "$child" 2>/dev/null; do
  wait "$child"
  status=$?
done
exit "$status"
