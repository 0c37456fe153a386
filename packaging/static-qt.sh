#!/usr/bin/env bash
# Builds the static Qt that the single-file installer links, from Debian's own source packages of
# the Qt this machine has (qtbase, qtwayland), once, into a cache folder outside the checkout keyed
# by this file's configuration. Prints the prefix on its last line.
#   packaging/static-qt.sh            build when missing, then print the prefix
#   HEYU_QT_CACHE=<dir>               cache root (default /var/cache/heyu-static-qt)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache_root=${HEYU_QT_CACHE:-/var/cache/heyu-static-qt}

qtbase_options=(
  -static -release -optimize-size -nomake examples -nomake tests
  -no-icu -no-opengl -no-feature-vulkan -no-glib -no-gtk -dbus-runtime
  -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -system-freetype -fontconfig -xcb
  -no-feature-sql -no-cups -no-feature-printsupport -no-feature-sessionmanager
  -no-feature-network -no-feature-xml -no-feature-concurrent -no-feature-testlib
)
dev_packages=(
  dpkg-dev libxcb1-dev libx11-xcb-dev libxcb-icccm4-dev libxcb-image0-dev libxcb-keysyms1-dev
  libxcb-randr0-dev libxcb-render-util0-dev libxcb-shape0-dev libxcb-shm0-dev libxcb-sync-dev
  libxcb-xfixes0-dev libxcb-xinerama0-dev libxcb-xkb-dev libxcb-xinput-dev libxcb-render0-dev
  libxcb-glx0-dev libxcb-cursor-dev libxkbcommon-dev libxkbcommon-x11-dev libdbus-1-dev
  libatspi2.0-dev libfontconfig-dev libfreetype-dev libwayland-dev libwayland-bin wayland-protocols
)

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
key=$( { echo "$qt_version"; printf '%s\n' "${qtbase_options[@]}"; } | sha256sum | cut -c1-16)
prefix=$cache_root/$key/qt
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

missing=()
for p in "${dev_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})) || [ ! -f /etc/apt/sources.list.d/heyu-debsrc.sources ]; then
  if [ ! -f /etc/apt/sources.list.d/heyu-debsrc.sources ]; then
    # The source entry mirrors the machine's own binary entry for its release.
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | head -n 6 |
      sed 's/^Types: deb$/Types: deb-src/' >/etc/apt/sources.list.d/heyu-debsrc.sources
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  ((${#missing[@]})) && apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$cache_root/$key/src
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && apt-get source -qq qt6-base qt6-wayland >/dev/null)
base_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
wayland_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-wayland-*' | head -n1)

start=$(date +%s)
mkdir -p "$work/build-base" && cd "$work/build-base"
nice "$base_src/configure" -prefix "$prefix" "${qtbase_options[@]}" >configure.log 2>&1
nice cmake --build . --parallel "$(nproc)" >build.log 2>&1
cmake --install . >install.log 2>&1
mkdir -p "$work/build-wayland" && cd "$work/build-wayland"
nice "$prefix/bin/qt-configure-module" "$wayland_src" >configure.log 2>&1
nice cmake --build . --parallel "$(nproc)" >build.log 2>&1
cmake --install . >install.log 2>&1
echo "built in $(( $(date +%s) - start )) s" >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
