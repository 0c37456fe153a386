#!/usr/bin/env bash
# Goes through the installer on the Wayland compositor of $WAYLAND_DISPLAY and $SWAYSOCK as a
# person would and saves a screenshot of each page: waits for the window and its banner, presses
# Enter in the folder box with a virtual keyboard (the box has the focus and Enter installs),
# watches the download, waits for the finish page, clicks "完成" with a virtual pointer and waits
# for the installer to end.
#   demo_wayland_click.sh <build folder> <installer pid> <install folder> <package file>
#                         <package size> <screenshot folder> <banner server log>
set -euo pipefail
build=$1 pid=$2 folder=$3 package=$4 size=$5 shots=$6 banner_log=$7

title='禾屿极速在线安装'
# Centre of the finish button in window pixels (the same rectangle as the X11 click-through's).
button_x=402
button_y=276
band='458x80+1+221'
banner='458x179+1+42'

step() { printf '  %s\n' "$*"; }
fail() {
  echo "demo_wayland_click: $*" >&2
  exit 1
}

pointer=$build/tests/support/heyu_virtual_pointer
if [ ! -x "$pointer" ]; then
  cmake --build "$build" --target heyu_virtual_pointer >/dev/null ||
    fail "cannot build the virtual pointer (needs libwayland-dev: scripts/setup)"
fi

alive() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  [ "$(awk '{ print $3 }' <<<"${stat##*)}")" != Z ]
}

wait_until() { # <seconds> <what> <command...>
  local limit=$1 what=$2 end=$((SECONDS + $1))
  shift 2
  until "$@"; do
    alive || fail "the installer ended while waiting for the $what"
    ((SECONDS < end)) || fail "no $what after $limit s"
    sleep 0.2
  done
}

# The installer's window as the compositor shows it: its surface's position and size. (Found by
# its title: the compositor sees the installer's process under another number than this process
# namespace does.)
find_window() {
  local found
  found=$(swaymsg -r -t get_tree | python3 -c '
import json, sys
title = sys.argv[1]
def walk(n):
    if n.get("name") == title and "geometry" in n:
        r, w, g = n["rect"], n["window_rect"], n["geometry"]
        print(r["x"] + w["x"], r["y"] + w["y"], g["width"], g["height"])
        return True
    return any(walk(c) for k in ("nodes", "floating_nodes") for c in n.get(k, []))
walk(json.load(sys.stdin))' "$title") || return 1
  [ -n "$found" ] || return 1
  read -r win_x win_y win_w win_h <<<"$found"
}

# Pixels of a region of the window ("WxH+x+y" relative to the window) as a checksum.
region_sum() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$1"
  find_window || return 1
  grim -t ppm -g "$((win_x + x)),$((win_y + y)) ${w}x${h}" - 2>/dev/null | md5sum
}

settled() {
  local region=${1:-460x302+0+0} a b
  a=$(region_sum "$region")
  sleep 1
  b=$(region_sum "$region")
  [ "$a" = "$b" ]
}

shot() { # <file name>
  find_window
  grim -g "$win_x,$win_y ${win_w}x${win_h}" "$shots/$1"
  step "screenshot $shots/$1"
}

# Moves the virtual pointer to the window point (x, y) in a few steps, rests, clicks.
click_at() {
  local x=$((win_x + $1)) y=$((win_y + $2)) layout steps=() i
  layout=$(swaymsg -r -t get_outputs | python3 -c '
import json, sys
o = [x["rect"] for x in json.load(sys.stdin) if x.get("active")]
print("%dx%d" % (max(r["x"] + r["width"] for r in o), max(r["y"] + r["height"] for r in o)))')
  for i in 1 2 3 4 5 6 7 8; do
    steps+=(move $((x - 80 + 10 * i)) $((y - 40 + 5 * i)) wait 50)
  done
  "$pointer" "$layout" "${steps[@]}" wait 400 click
}

banner_requested() { grep -q '/webClient/jsp/flash.jsp' "$banner_log" 2>/dev/null; }

downloaded_past() { # <percent>
  local have
  have=$(stat -c %s "$package" 2>/dev/null || echo 0)
  ((have * 100 >= size * $1))
}

# Seen under way, or already over: a mirror without a rate limit (the one left for after a stale
# package, say) may deliver the whole package between two looks.
download_seen() { downloaded_past 40 || [ -f "$folder/payload.txt" ]; }

finish_page_up() {
  [ -f "$folder/payload.txt" ] || return 1
  [ "$(region_sum "$band")" != "$progress_band" ] && settled
}

wait_until 60 "installer window" find_window
step "window at ($win_x, $win_y), ${win_w} x ${win_h}, a native Wayland window"
wait_until 30 "banner request" banner_requested
wait_until 30 "banner shown" settled "$banner"
shot 1-location.png

step "pressing Enter in the folder box (virtual keyboard)"
wtype -k Return
wait_until 60 "download under way" download_seen
shot 2-progress.png
# The finish page is told by its band differing from the progress page's; when the download was
# over before it was seen, there is no progress band to differ from.
progress_band=""
downloaded_past 40 && progress_band=$(region_sum "$band")

wait_until 120 "finish page" finish_page_up
shot 3-finish.png

step "clicking 完成 (virtual pointer)"
find_window
click_at $button_x $button_y
for ((i = 0; i < 100; i++)); do
  alive || break
  sleep 0.2
done
alive && fail "the installer is still running 20 s after the finish button"
step "the installer has ended"
