# Sourced by the benchmark scripts: timed rounds of our program against the reference tool.

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# alternate_rounds <rounds> <timed> <report>
# Each round runs "<timed> ours" and "<timed> theirs" (each prints its seconds), in turns first so
# that neither always runs second, then "<report> <round> <ours> <theirs>". Afterwards m_ours and
# m_theirs hold the median seconds of each.
alternate_rounds() {
  local rounds=$1 timed=$2 report=$3 i a b
  local -a ours=() theirs=()
  for i in $(seq "$rounds"); do
    if ((i % 2)); then a=$("$timed" ours); b=$("$timed" theirs); else b=$("$timed" theirs); a=$("$timed" ours); fi
    ours+=("$a") theirs+=("$b")
    "$report" "$i" "$a" "$b"
  done
  m_ours=$(median "${ours[@]}")
  m_theirs=$(median "${theirs[@]}")
}
