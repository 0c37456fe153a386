#!/usr/bin/env bash
# A 256 MiB package from nginx on loopback through tests/servers/cutting_proxy.py, which resets
# the connection every 16 MiB (after the client has taken those bytes), fetched by the installer's
# package fetch (bench_fetch_package) and by `curl --retry 20 --retry-all-errors -C -`. Each is
# timed through the cutting proxy and through the same proxy without cuts; the proxy counts the
# bytes it relayed to the client. Rounds alternate between the two tools. curl waits 1 s before its
# first retry and doubles the wait each time (up to 10 minutes), so a run of it is given at most
# $curl_limit seconds (default 60) and counts as failed beyond that.
# Usage: bench/flaky/run.sh <build dir> [rounds]
# Lines: per round and the medians, then "flaky-bytes <bytes received ÷ package size>" and, last,
# "flaky-time <time with cuts ÷ time without>", both of the installer's fetch.
set -euo pipefail
. "$(dirname "$0")/../lib/nginx.sh"
. "$(dirname "$0")/../lib/rounds.sh"

build=${1:?usage: run.sh <build dir> [rounds]}
rounds=${2:-3}
curl_limit=${CURL_LIMIT:-60}
src=$(cd "$(dirname "$0")/../.." && pwd)
driver=$(find "$build" -name bench_fetch_package -type f -perm -u+x | head -n 1)
[ -x "$driver" ] || { echo "bench_fetch_package not built in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/heyu-bench-flaky.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/logs" "$work/out" "$work/cache"
chmod 700 "$work/cache"
head -c $((256 << 20)) /dev/urandom >"$work/www/package.bin"
size=$(stat -c %s "$work/www/package.bin")
md5=$(md5sum "$work/www/package.bin" | cut -c1-32)
port=$(free_port)
write_nginx_conf "$work" "$port"
start_nginx "$work" "http://127.0.0.1:$port/package.bin"
pids+=("$nginx_pid")

start_proxy() { # <name> <options...> -> sets proxy_port_<name>
  local name=$1
  shift
  /usr/bin/python3 "$src/tests/servers/cutting_proxy.py" --upstream "127.0.0.1:$port" \
    --tally "$work/$name.tally" "$@" >"$work/$name.out" &
  pids+=($!)
  for _ in $(seq 150); do grep -q '^PORT ' "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
  local p
  p=$(sed -n 's/^PORT //p' "$work/$name.out")
  [ -n "$p" ] || { echo "the proxy $name did not start" >&2; exit 1; }
  printf -v "proxy_port_$name" '%s' "$p"
}
start_proxy cut --cut-every $((16 << 20))
start_proxy whole --faulty 0

tally() { cat "$work/$1.tally"; }
now() { date +%s.%N; }
# fetch <ours|theirs> <cut|whole> -> "<seconds> <bytes relayed>"; a fetch that fails prints "fail".
fetch() {
  local tool=$1 proxy=$2 port_var="proxy_port_$2" t0 t1 before got ok=1
  local url="http://127.0.0.1:${!port_var}/package.bin"
  rm -rf "$work/cache/heyu-setup" "$work/out/package.bin"
  sync
  before=$(tally "$proxy")
  t0=$(now)
  if [ "$tool" = ours ]; then
    XDG_CACHE_HOME="$work/cache" "$driver" "$url" package.bin >/dev/null 2>&1 || ok=0
    got="$work/cache/heyu-setup/package.bin"
  else
    timeout "$curl_limit" curl -s --retry 20 --retry-all-errors -C - -o "$work/out/package.bin" "$url" 2>/dev/null ||
      ok=0
    got="$work/out/package.bin"
  fi
  t1=$(now)
  sleep 0.2 # the proxy writes its tally as the connection ends
  if [ "$ok" = 1 ] && [ "$(md5sum "$got" | cut -c1-32)" = "$md5" ]; then
    awk -v a="$t0" -v b="$t1" -v r="$(($(tally "$proxy") - before))" 'BEGIN { printf "%.6f %d", b - a, r }'
  else
    printf 'fail %d' "$(($(tally "$proxy") - before))"
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "fail" || b == "fail") print "failed"; else printf "%.3f", a / b }'; }

declare -a ours_time=() ours_bytes=() curl_time=() curl_bytes=()
for i in $(seq "$rounds"); do
  if ((i % 2)); then order="ours theirs"; else order="theirs ours"; fi
  for tool in $order; do
    read -r tc bc <<<"$(fetch "$tool" cut)"
    read -r tw _ <<<"$(fetch "$tool" whole)"
    t=$(ratio "$tc" "$tw")
    b=$(awk -v r="$bc" -v s="$size" 'BEGIN { printf "%.3f", r / s }')
    name=$([ "$tool" = ours ] && echo "package fetch" || echo "curl --retry 20 --retry-all-errors -C -")
    printf 'round %d: %s: with cuts %s s, without %s s, time ratio %s, bytes ratio %s\n' "$i" "$name" "$tc" "$tw" "$t" "$b"
    if [ "$tool" = ours ]; then ours_time+=("$t") ours_bytes+=("$b"); else curl_time+=("$t") curl_bytes+=("$b"); fi
  done
done
med() { if printf '%s\n' "$@" | grep -q failed; then echo failed; else median "$@"; fi; }
printf 'median: package fetch time ratio %s, bytes ratio %s (targets <= 1.3, <= 1.05)\n' \
  "$(med "${ours_time[@]}")" "$(med "${ours_bytes[@]}")"
printf 'median: curl --retry 20 --retry-all-errors -C - time ratio %s, bytes ratio %s\n' \
  "$(med "${curl_time[@]}")" "$(med "${curl_bytes[@]}")"
printf 'flaky-bytes %s\n' "$(med "${ours_bytes[@]}")"
printf 'flaky-time %s\n' "$(med "${ours_time[@]}")"
