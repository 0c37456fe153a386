#!/usr/bin/env bash
# The single file on desktops that have no Qt: Debian 12 and Debian 13 roots of
# packaging/roots/baseline.list (made once by packaging/roots/make-root), the file started in them
# with bubblewrap (packaging/roots/run-in-root).
#
# In each root, on an X server (Xvfb) and on a headless Wayland compositor (sway), the file goes
# through a whole installation against the demo's site (scripts/demo.d/in-namespace: the signed
# manifest, the mirrors, the HTTPS one chosen, the setup package run, the launcher started) and
# loads the release's libcurl. Its first page is checked against what it must show: the banner's
# picture exactly as the site serves it, and the window's Chinese texts as the build tree's
# program draws them on this machine, whose fonts cover them (the roots have only a Latin font, so
# the file draws them with its built-in font: boxes, a missing font or a missing banner fail).
# In the Debian 12 root without libcurl the file must tell the user so and keep running, and its
# run log must say that no libcurl could be loaded.
#
#   tests/roots/run.sh <packaged file> <key folder> [build folder]
# <packaged file> is made by scripts/package for the hosts update.heyu.test, download.heyu.test
# and www.heyu.test with the public key of <key folder> (publisher.pub; publisher.key signs the
# site's manifest). <build folder> (default build/) is the ordinary build: heyu-publish, the
# Wayland virtual pointer and heyu-setup, the reference for the texts. Needs root (the roots, the
# namespaces). Prints how long each part took.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
here=$root/scripts/demo.d

file=$(realpath "${1:?usage: tests/roots/run.sh <packaged file> <key folder> [build folder]}")
keys=$(realpath "${2:?usage: tests/roots/run.sh <packaged file> <key folder> [build folder]}")
build=$(realpath "${3:-$root/build}")
for f in "$keys/publisher.key" "$keys/publisher.pub" "$build/publish/heyu-publish" "$build/shell/heyu-setup"; do
  [ -f "$f" ] || { echo "roots: $f is missing" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "roots: run this as root (it makes the roots)" >&2; exit 2; }

started=$SECONDS
work=$(mktemp -d /tmp/heyu-roots.XXXXXX)
chmod 755 "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
elapsed() { echo "$(($SECONDS - $1)) s"; }

echo "=== roots (packaging/roots/make-root; made once, then cached)"
declare -A roots
for root_args in bookworm trixie "bookworm --without-curl"; do
  t=$SECONDS
  # shellcheck disable=SC2086
  path=$(bash packaging/roots/make-root $root_args | tail -n 1)
  roots[$root_args]=$path
  printf '  %-26s %s  (%s; made in %s, %s)\n' "$root_args" "$path" "$(elapsed $t)" \
    "$(sed -n 's/^made in //p' "$path.complete")" "$(sed -n 's/^size //p' "$path.complete")"
done

echo "=== the setup package, built for a desktop without Qt"
sample=$(bash tests/roots/build_sample_setup.sh | tail -n 1)
echo "  $sample"

# --- the reference: the build tree's program on this machine's fonts, its first page
# Same display size and the same first page; it reaches no site (a network namespace of its own).
echo "=== reference: the build tree's program, drawn with this machine's fonts"
mkdir -p "$work/reference"/{home,tmp,run,xdg}
chmod 700 "$work/reference/run"
if ! unshare --net --pid --fork --kill-child=TERM --mount-proc \
  bash "$root/tests/roots/first_page.sh" "$build/shell/heyu-setup" "$work/reference" "$work/reference/first.png"; then
  echo "roots: the build tree's program gave no first page" >&2
  exit 1
fi

# Compares the regions of the first page that hold the window's own texts and the banner's picture.
check_first_page() { # <label> <screenshot>
  bash "$root/tests/roots/compare_first_page.sh" "$2" "$work/reference/first.png" "$here/scene.png" ||
    fail "$1: the first page does not show the window's texts or the banner as it must (see above)"
}

run_in() { # <label> <root> <display: x11 | wayland> <libcurl file the run log must name>
  local label=$1 desktop=$2 display=$3 flavour=$4 dir=$work/$1 t=$SECONDS status log
  mkdir -p "$dir"
  cp -r "$keys" "$dir/keys"
  bash "$here/make-tls" "$dir/tls"
  local through=(bash "$root/packaging/roots/run-in-root" --bind "$dir" --ro-bind /etc/hosts /etc/hosts
    --ro-bind /etc/ssl/certs/ca-certificates.crt /etc/ssl/certs/ca-certificates.crt "$desktop")
  local run=(bash "$here/run-namespaced" headless "$dir" "$build" "$here" "$file" "$sample" "${through[@]}")
  echo "=== $label: a whole installation"
  set +e
  if [ "$display" = wayland ]; then
    HEYU_DEMO_WAYLAND=1 tests/support/on_sway.sh "${run[@]}" >"$dir/demo.out" 2>&1
  else
    "${run[@]}" >"$dir/demo.out" 2>&1
  fi
  status=$?
  set -e
  sed -n '/^=== result/,$p' "$dir/demo.out" | sed 's/^/  /'
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$dir/demo.out" | sed 's/^/  | /' >&2
    fail "$label: the installation did not go all the way (exit code $status; $dir/demo.out)"
  fi
  log=$(ls -1 "$dir/home/.local/state/heyu-setup/"heyu-setup-*.log 2>/dev/null | tail -n 1 || true)
  if ! grep -q "libcurl: $flavour loaded" "$log" 2>/dev/null; then
    fail "$label: the run log ${log:-(none)} does not say that $flavour was loaded"
  fi
  if [ -f "$dir/shots/1-location.png" ]; then
    check_first_page "$label" "$dir/shots/1-location.png"
  else
    fail "$label: no screenshot of the first page"
  fi
  echo "  ($(elapsed $t))"
}

run_in debian12-x11 "${roots[bookworm]}" x11 libcurl.so.4
run_in debian12-wayland "${roots[bookworm]}" wayland libcurl.so.4
run_in debian13-x11 "${roots[trixie]}" x11 libcurl-gnutls.so.4
run_in debian13-wayland "${roots[trixie]}" wayland libcurl-gnutls.so.4

echo "=== debian12 without libcurl: the user is told, nothing crashes"
t=$SECONDS
if ! bash tests/roots/without_curl.sh "$file" "${roots[bookworm --without-curl]}" "$work/without-curl"; then
  fail "debian12 without libcurl (see above)"
fi
echo "  ($(elapsed $t))"

echo "=== roots test: $(elapsed $started); files in $work"
if [ "$failures" -ne 0 ]; then
  echo "=== $failures check(s) failed" >&2
  exit 1
fi
rm -rf "$work"
echo "=== the single file ran in every root"
