#!/usr/bin/env bash
# A whole headless installation run (bench_install_run: manifest over FTP, probes, download over
# HTTP, digest check, report, setup run) of a 1 GiB package, against the curl command line
# downloading the same file followed by md5sum of it. The package is the sample setup program
# padded with random bytes to 1 GiB, so its own run takes no time. nginx serves the package and
# answers the report; the FTP test server serves the manifest; both on free loopback ports. Runs
# alternate; every run starts with its previous output removed and the disk synced.
# Usage: bench/install/run.sh <build dir> [rounds]
# Last line: "install <median run time / median curl + md5sum time>".
set -euo pipefail
. "$(dirname "$0")/../lib/nginx.sh"
. "$(dirname "$0")/../lib/rounds.sh"

build=${1:?usage: run.sh <build dir> [rounds]}
rounds=${2:-5}
src=$(cd "$(dirname "$0")/../.." && pwd)
driver=$(find "$build" -name bench_install_run -type f -perm -u+x | head -n 1)
sample=$(find "$build" -name heyu_sample_setup -type f -perm -u+x | head -n 1)
[ -x "$driver" ] && [ -x "$sample" ] || { echo "bench_install_run or heyu_sample_setup not built in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/heyu-bench-install.XXXXXX")
nginx_pid="" ftp_pid=""
cleanup() {
  for pid in $nginx_pid $ftp_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/logs" "$work/out" "$work/ftp/Skin" "$work/tmp" "$work/xdg" "$work/cache"
chmod 700 "$work/tmp" # a TMPDIR others may enter is passed over
package="$work/www/heyu_setup.exe"
cp "$sample" "$package"
head -c $(((1 << 30) - $(stat -c %s "$sample"))) /dev/urandom >>"$package"
size=$(stat -c %s "$package")
md5=$(md5sum "$package" | cut -c1-32)
port=$(free_port)

write_nginx_conf "$work" "$port" 'location = /webClient/client/onlineDownLoadAction.do { return 200 "ok"; }'
url="http://127.0.0.1:$port/heyu_setup.exe"
start_nginx "$work" "$url"

/usr/bin/python3 "$src/tests/servers/ftp_server.py" --root "$work/ftp" >"$work/ftp.out" &
ftp_pid=$!
for _ in $(seq 150); do grep -q '^PORT ' "$work/ftp.out" 2>/dev/null && break; sleep 0.1; done
ftp_port=$(sed -n 's/^PORT //p' "$work/ftp.out")
[ -n "$ftp_port" ] || { echo "the FTP server did not start" >&2; exit 1; }
printf '[DLurl]\r\n0=%s\r\n[MD5]\r\nMd5=%s\r\n' "$url" "$md5" >"$work/ftp/Skin/dlheyu.txt"

now() { date +%s.%N; }
run() { # <ours|theirs> -> seconds
  local t0 t1
  rm -rf "$work/inst" "$work/out/package.bin"
  sync
  t0=$(now)
  if [ "$1" = ours ]; then
    TMPDIR="$work/tmp" XDG_CONFIG_DIRS="$work/xdg" XDG_CACHE_HOME="$work/cache" "$driver" "ftp://127.0.0.1:$ftp_port/Skin/dlheyu.txt" "$url" \
      "http://127.0.0.1:$port/webClient/client/onlineDownLoadAction.do?" "$work/inst/app" "$work/setup.exe" \
      >/dev/null 2>&1 || { echo "ours: the run failed" >&2; exit 1; }
    t1=$(now)
    # The package ran from the cache folder and was removed from it once installed.
    [ -x "$work/inst/app/Starter.exe" ] && [ ! -e "$work/cache/heyu-setup/heyusetup.exe" ] ||
      { echo "ours: not installed" >&2; exit 1; }
  else
    local sum
    curl -s -o "$work/out/package.bin" "$url"
    sum=$(md5sum "$work/out/package.bin" | cut -c1-32)
    t1=$(now)
    [ "$sum" = "$md5" ] || { echo "curl: wrong digest" >&2; exit 1; }
  fi
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

report() { # <round> <ours> <curl + md5sum's>
  awk -v i="$1" -v a="$2" -v b="$3" 'BEGIN { printf "round %d: installation run %.3f s, curl + md5sum %.3f s\n", i, a, b }'
}
alternate_rounds "$rounds" run report
printf 'median: installation run %.3f s, curl + md5sum %.3f s (target: ratio <= 1.05)\n' "$m_ours" "$m_theirs"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "install %.3f\n", a / b }'
