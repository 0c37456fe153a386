#!/usr/bin/env bash
# Starts the installer on an Xvfb of its own (the screen of the demo's), waits until its first page
# has stopped changing, saves a screenshot of the window and ends it.
#   first_page.sh <program> <folder> <screenshot> [command...]
# <folder> gets home/, tmp/, run/ and xdg/ for the program's environment, as the demo gives them;
# the program is started through [command...] when one is given.
set -euo pipefail
program=$1 dir=$2 out=$3
shift 3
through=("$@")
title='禾屿极速在线安装'

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -nolisten unix 3>"$dir/display" >"$dir/xvfb.out" 2>&1 &
xvfb=$!
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
for ((i = 0; i < 100; i++)); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "first_page: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(tr -dc 0-9 <"$dir/display")
export DISPLAY

mkdir -p "$dir"/{home,tmp,run,xdg}
chmod 700 "$dir/run" "$dir/tmp"
"${through[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" \
  ${FONTCONFIG_FILE:+FONTCONFIG_FILE="$FONTCONFIG_FILE"} HOME="$dir/home" TMPDIR="$dir/tmp" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_DIRS="$dir/xdg" \
  QT_QPA_PLATFORM=xcb "$program" >"$dir/program.out" 2>&1 &
pid=$!

window=
for ((i = 0; i < 300; i++)); do
  window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1) && [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "first_page: the program ended" >&2; cat "$dir/program.out" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "first_page: no window after 30 s" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
pixels() { import -silent -window root -crop "460x302+$X+$Y" +repage "$@"; }
# Settled: the same pixels a second apart.
previous=
for ((i = 0; i < 30; i++)); do
  sleep 1
  sum=$(pixels rgb:- | md5sum)
  [ "$sum" = "$previous" ] && break
  previous=$sum
done
pixels -define png:exclude-chunks=date,time "$out"
