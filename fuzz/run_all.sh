#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for the given seconds each, one after another, from a
# scratch copy of its committed seed corpus (new inputs never land in the repository). Any crash,
# time-out, leak or out-of-memory fails the script; the failing inputs are kept in
# <build dir>/fuzz-artifacts/<target>/.
#   fuzz/run_all.sh <build dir> <seconds per target>
set -uo pipefail
build=${1:?usage: run_all.sh <build dir> <seconds per target>}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
targets=()
for t in "$build"/fuzz/fuzz_*; do
  [ -f "$t" ] && [ -x "$t" ] && targets+=("$t")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus=$work/$name/corpus
  artifacts=$work/$name/artifacts
  mkdir -p "$corpus" "$artifacts" "$work/$name/tmp"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$corpus/"
  echo "--- $name for ${seconds}s"
  # The target's own temporary files go to the scratch folder too.
  TMPDIR=$work/$name/tmp "$t" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$artifacts/" -print_final_stats=1 >"$work/$name/log" 2>&1
  status=$?
  grep -E '^(#[0-9]+.*DONE|Done|stat::number_of_executed_units|stat::peak_rss_mb|INFO: Loaded)' \
    "$work/$name/log" || true
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    echo "$name failed (exit $status):" >&2
    tail -n 60 "$work/$name/log" >&2
    mkdir -p "$build/fuzz-artifacts/$name"
    cp -r "$artifacts/." "$build/fuzz-artifacts/$name/"
    echo "failing inputs kept in $build/fuzz-artifacts/$name" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing: ${#targets[@]} targets clean, ${seconds}s each"
