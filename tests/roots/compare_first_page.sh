#!/usr/bin/env bash
# Checks a screenshot of the installer's first page (460 x 302, the window's own pixels) against
# what it must show:
#   - the window's texts (the title strip, the folder label, the browse, cancel and install
#     buttons) as in <reference>, the same page drawn by the build tree's program with this
#     machine's CJK fonts: a region passes when at most a few of its pixels differ by more than
#     20 % (font rendering, not glyphs: another CJK face differs in a hundred or more, boxes in
#     more);
#   - the banner's picture, <scene> as the site serves it, drawn one to one where the banner page
#     puts it (right of the banner's words; searched a few pixels around that place).
# The folder box is left out: it shows the HOME of each run.
#   compare_first_page.sh <screenshot> <reference> <scene picture>
set -euo pipefail
shot=$1 reference=$2 scene=$3
status=0

# name, region WxH+x+y in window pixels
regions=(
  "title strip" 80x30+40+6
  "安装位置 label" 54x20+15+235
  "浏览 button" 64x26+388+230
  "取消安装 link" 56x20+15+268
  "立即安装 button" 98x32+353+261
)
differing() { compare -metric AE -fuzz 20% "$1" "$2" null: 2>&1 || true; }

for ((i = 0; i < ${#regions[@]}; i += 2)); do
  name=${regions[i]} region=${regions[i + 1]}
  n=$(differing "${shot}[$region]" "${reference}[$region]")
  if [[ "$n" =~ ^[0-9]+$ ]] && ((n <= 12)); then
    printf '  %4s pixels differ from the reference: ok (%s)\n' "$n" "$name"
  else
    printf '  %4s pixels differ from the reference: NOT AS IT MUST BE (%s)\n' "$n" "$name" >&2
    status=1
  fi
done

# The banner occupies 458 x 179 at (1, 42); its page puts the 200 x 179 picture after 258 pixels of
# words.
read -r sw sh < <(identify -format '%w %h\n' "$scene")
best="" best_at=""
for dy in -4 -3 -2 -1 0 1 2 3 4; do
  for dx in -6 -5 -4 -3 -2 -1 0 1 2 3 4 5 6; do
    x=$((259 + dx)) y=$((42 + dy))
    ((y >= 0 && x >= 0)) || continue
    n=$(differing "${shot}[${sw}x${sh}+$x+$y]" "$scene")
    [[ "$n" =~ ^[0-9]+$ ]] || continue
    if [ -z "$best" ] || ((n < best)); then
      best=$n best_at="($x, $y)"
    fi
  done
done
if [ -n "$best" ] && ((best * 100 <= sw * sh)); then
  printf '  %4s pixels differ from the site'"'"'s picture at %s: ok (banner picture)\n' "$best" "$best_at"
else
  printf '  no place where the site'"'"'s picture is drawn (best: %s pixels differ): NOT AS IT MUST BE (banner picture)\n' \
    "${best:-?}" >&2
  status=1
fi
exit "$status"
