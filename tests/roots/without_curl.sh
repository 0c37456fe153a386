#!/usr/bin/env bash
# The single file in a root without libcurl: it must tell the user (a notice titled "提示" over the
# first page), keep running after the notice is closed, end on SIGTERM as any program does rather
# than crash, and its run log must say that no libcurl could be loaded. Runs on an Xvfb of its own
# in a network namespace of its own.
#   without_curl.sh <packaged file> <root without libcurl> <new folder>
set -euo pipefail
file=$1 desktop=$2 dir=$3
runner=$(cd "$(dirname "$0")/../../packaging/roots" && pwd)/run-in-root

if [ -z "${HEYU_WITHOUT_CURL_INSIDE:-}" ]; then
  mkdir -p "$dir"
  HEYU_WITHOUT_CURL_INSIDE=1 exec unshare --net --pid --fork --kill-child=TERM --mount-proc bash "$0" "$@"
fi

fail() {
  echo "without_curl: $*" >&2
  exit 1
}
ip link set lo up
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -nolisten unix 3>"$dir/display" >"$dir/xvfb.out" 2>&1 &
for ((i = 0; i < 100; i++)); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
[ -s "$dir/display" ] || fail "Xvfb did not start"
DISPLAY=:$(tr -dc 0-9 <"$dir/display")
export DISPLAY

# The file as a user has downloaded it, into the folder the root sees.
mkdir -p "$dir"/{home,tmp,run,xdg,Downloads}
chmod 700 "$dir/run" "$dir/tmp"
cp "$file" "$dir/Downloads/"
bash "$runner" --bind "$dir" "$desktop" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" \
  HOME="$dir/home" TMPDIR="$dir/tmp" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_DIRS="$dir/xdg" \
  QT_QPA_PLATFORM=xcb "$dir/Downloads/${file##*/}" >"$dir/installer.out" 2>&1 &
sandbox=$!

# The installer: the one process bubblewrap started.
installer=
alive() { kill -0 "$sandbox" 2>/dev/null && [ -n "$installer" ] && kill -0 "$installer" 2>/dev/null; }
notice=
for ((i = 0; i < 300; i++)); do
  [ -n "$installer" ] || installer=$(pgrep -P "$sandbox" | head -1 || true)
  notice=$(xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -1 || true)
  [ -n "$notice" ] && break
  kill -0 "$sandbox" 2>/dev/null || { cat "$dir/installer.out" >&2; fail "the installer ended without a notice"; }
  sleep 0.1
done
[ -n "$notice" ] || fail "no notice titled 提示 after 30 s"
sleep 1
import -silent -window root "$dir/notice.png"
echo "  the notice is up (screenshot $dir/notice.png)"

# Enter as a person presses it: the notice, shown over the window, has the keyboard focus.
xdotool key Return
for ((i = 0; i < 30; i++)); do
  xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1 && fail "the notice did not close on Enter"
sleep 2
alive || { cat "$dir/installer.out" >&2; fail "the installer did not keep running after the notice"; }
xdotool search --onlyvisible --name '^禾屿极速在线安装$' >/dev/null 2>&1 || fail "the window is gone"
echo "  closed the notice; the installer runs on with its window"

kill -TERM "$installer"
set +e
wait "$sandbox"
status=$?
set -e
# bubblewrap passes on the exit code, 128 + the signal for a killed program.
case $status in
  0 | 143) echo "  the installer ended on SIGTERM (exit status $status)" ;;
  *) cat "$dir/installer.out" >&2; fail "the installer ended with status $status, not as SIGTERM ends a program" ;;
esac

log=$(ls -1 "$dir/home/.local/state/heyu-setup/"heyu-setup-*.log 2>/dev/null | tail -n 1 || true)
[ -n "$log" ] || fail "no run log written"
grep -q 'libcurl: none could be loaded' "$log" || { cat "$log" >&2; fail "the run log does not say that no libcurl could be loaded"; }
echo "  run log: $(grep -m1 'libcurl: none could be loaded' "$log")"
