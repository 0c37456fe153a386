#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a share of the given seconds, starting from the
# committed seed corpus (copied, so the repository is not changed). Fails on the first finding.
#   fuzz/run_all.sh <build dir> <total seconds>
set -euo pipefail
build=$1
total=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
targets=()
for t in "$build"/fuzz/fuzz_*; do
  [ -x "$t" ] && targets+=("$t")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
each=$(( total / ${#targets[@]} ))
[ "$each" -ge 5 ] || each=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in "${targets[@]}"; do
  name=$(basename "$t")
  mkdir -p "$work/$name" "$work/$name-artifacts"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/$name/"
  echo "--- $name for ${each}s"
  "$t" "$work/$name" -max_total_time="$each" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$work/$name-artifacts/" -print_final_stats=1 2>&1 | tail -n 12
  if [ -n "$(ls -A "$work/$name-artifacts")" ]; then
    echo "$name found a failing input:" >&2
    ls -l "$work/$name-artifacts" >&2
    exit 1
  fi
done
echo "fuzzing: ${#targets[@]} targets clean"
