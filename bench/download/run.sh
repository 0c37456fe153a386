#!/usr/bin/env bash
# CDownloader (download_file) against the curl command line, each fetching the same 1 GiB file
# from nginx on a free loopback port into a file on disk, runs alternated. nginx runs as the
# current user with its own prefix and configuration in a temporary folder.
# Usage: bench/download/run.sh <build dir> [rounds]
# Last line: "download <our throughput / curl's>" from the median times.
set -euo pipefail
. "$(dirname "$0")/../lib/nginx.sh"
. "$(dirname "$0")/../lib/rounds.sh"

build=${1:?usage: run.sh <build dir> [rounds]}
rounds=${2:-5}
driver=$(find "$build" -name download_file -type f -perm -u+x | head -n 1)
[ -x "$driver" ] || { echo "download_file not built in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/heyu-bench-download.XXXXXX")
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/logs" "$work/out"
head -c $((1 << 30)) /dev/urandom >"$work/www/package.bin"
port=$(free_port)

write_nginx_conf "$work" "$port"
url="http://127.0.0.1:$port/package.bin"
start_nginx "$work" "$url"

size=$(stat -c %s "$work/www/package.bin")
now() { date +%s.%N; }
# One timed fetch into a fresh file; dirty pages of the run before are flushed outside the timing.
fetch() { # <ours|theirs> -> seconds
  local out="$work/out/package.bin" t0 t1
  rm -f "$out"
  sync
  t0=$(now)
  if [ "$1" = ours ]; then
    "$driver" "$url" "$out" >/dev/null 2>&1
  else
    curl -s -o "$out" "$url"
  fi
  t1=$(now)
  [ "$(stat -c %s "$out")" = "$size" ] || { echo "${1/theirs/curl}: incomplete file" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

report() { # <round> <ours> <curl's>
  awk -v i="$1" -v a="$2" -v b="$3" \
    'BEGIN { printf "round %d: CDownloader %.3f s (%.0f MiB/s), curl %.3f s (%.0f MiB/s)\n", i, a, 1024 / a, b, 1024 / b }'
}
alternate_rounds "$rounds" fetch report
printf 'median: CDownloader %.3f s, curl %.3f s\n' "$m_ours" "$m_theirs"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "download %.3f\n", b / a }'
