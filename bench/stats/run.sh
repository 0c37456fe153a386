#!/usr/bin/env bash
# heyu-publish stats against awk counting the same keys (day, distributor, report type) over the
# same access log of 1 GiB, in the form deploy/nginx.conf writes it, made in a temporary folder
# and removed afterwards. Runs alternate; the log is read once before, so both read it from the
# page cache. The two programs' totals of reports of each type are compared before any time is.
# Usage: bench/stats/run.sh <build dir> [rounds]
# Last line: "stats <stats' lines per second / awk's>" from the median times.
set -euo pipefail
. "$(dirname "$0")/../lib/rounds.sh"

build=${1:?usage: run.sh <build dir> [rounds]}
rounds=${2:-3}
publish=$build/publish/heyu-publish
[ -x "$publish" ] || { echo "heyu-publish not built in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/heyu-bench-stats.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/heyu-report.log
python3 "$(dirname "$0")/make_log.py" "$log" $((1 << 30))
lines=$(wc -l <"$log")
echo "log: $(stat -c %s "$log") bytes, $lines lines; awk is $(readlink -f "$(command -v awk)")"

# The same counting in awk: the day, the identifier and the type as the key.
count_awk() {
  LC_ALL=C awk '{ k = substr($1, 1, 10) "\t" substr($3, 7) "\t" substr($4, 6); n[k]++ } END { for (k in n) print k "\t" n[k] }' "$log"
}

# Totals per type of both, from lines that are reports; they must agree.
ours_totals=$("$publish" stats --csv "$log" 2>/dev/null | awk -F, 'NR > 1 { for (i = 3; i <= 6; i++) t[i] += $i } END { print t[3], t[4], t[5], t[6] }')
awk_totals=$(count_awk | awk -F '\t' '$3 ~ /^[1-4]$/ && $1 ~ /^2026-/ { t[$3] += $4 } END { print t[1], t[2], t[3], t[4] }')
echo "reports of types 1 to 4: stats $ours_totals, awk $awk_totals"
[ "$ours_totals" = "$awk_totals" ] || { echo "the two counts differ" >&2; exit 1; }

now() { date +%s.%N; }
timed() { # <ours|theirs> -> seconds
  local t0 t1
  t0=$(now)
  if [ "$1" = ours ]; then "$publish" stats --csv "$log" >/dev/null 2>&1; else count_awk >/dev/null; fi
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}
report() { # <round> <ours> <awk's>
  awk -v i="$1" -v a="$2" -v b="$3" -v n="$lines" \
    'BEGIN { printf "round %d: stats %.3f s (%.1f M lines/s), awk %.3f s (%.1f M lines/s)\n", i, a, n / a / 1e6, b, n / b / 1e6 }'
}
alternate_rounds "$rounds" timed report
printf 'median: stats %.3f s, awk %.3f s (target: ratio >= 1)\n' "$m_ours" "$m_theirs"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "stats %.3f\n", b / a }'
