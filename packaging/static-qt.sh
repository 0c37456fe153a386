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
  # Platform and input plugins for framebuffers and raw input devices (only xcb and wayland run the
  # installer); the ICO image plugin and the Android and Vulkan generators.
  -no-feature-linuxfb -no-feature-evdev -no-feature-tslib -no-feature-mtdev -no-feature-libinput
  -no-feature-ico -no-feature-androiddeployqt -no-feature-vkgen
  # Document formats, models, shared memory and calendars nothing uses: the installer's rich text
  # is HTML with CSS only, its dates Gregorian.
  -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
  -no-feature-pdf -no-feature-picture -no-feature-undocommand -no-feature-undostack
  -no-feature-undogroup -no-feature-undoview -no-feature-concatenatetablesproxymodel
  -no-feature-transposeproxymodel -no-feature-datawidgetmapper
  -no-feature-sharedmemory -no-feature-systemsemaphore
  -no-feature-hijricalendar -no-feature-islamiccivilcalendar -no-feature-jalalicalendar
  # Widgets and dialogs the installer never makes, nor do the file dialog, message box, menus,
  # text browser and tray icon it does make (those keep item views, combo box, completer, tool
  # buttons, splitter, group box, slider and scroll bars). Styles: Fusion only, no style sheets.
  # The main window, its tool bar and menu bar stay: Qt 6.4's compat/removed_api.cpp needs them.
  -no-feature-graphicsview -no-feature-graphicseffect -no-feature-mdiarea
  -no-feature-dockwidget -no-feature-statusbar
  -no-feature-calendarwidget -no-feature-datetimeedit -no-feature-colordialog -no-feature-fontdialog
  -no-feature-wizard -no-feature-inputdialog -no-feature-errormessage -no-feature-progressdialog
  -no-feature-splashscreen -no-feature-toolbox -no-feature-tabwidget -no-feature-tabbar
  -no-feature-tablewidget -no-feature-tableview -no-feature-treewidget -no-feature-listwidget
  -no-feature-columnview -no-feature-lcdnumber -no-feature-dial -no-feature-keysequenceedit
  -no-feature-fontcombobox -no-feature-syntaxhighlighter -no-feature-commandlinkbutton
  -no-feature-formlayout -no-feature-spinbox -no-feature-scroller -no-feature-effects
  -no-feature-whatsthis -no-feature-style-stylesheet -no-feature-style-windows
)
# Wayland: the client side only, with xdg-shell windows; no compositor, no other shells.
qtwayland_options=(
  -no-feature-wayland-server -no-feature-wayland-client-fullscreen-shell-v1
  -no-feature-wayland-client-ivi-shell -no-feature-wayland-client-wl-shell
  -no-feature-wayland-client-qt-shell
)
dev_packages=(
  dpkg-dev libxcb1-dev libx11-xcb-dev libxcb-icccm4-dev libxcb-image0-dev libxcb-keysyms1-dev
  libxcb-randr0-dev libxcb-render-util0-dev libxcb-shape0-dev libxcb-shm0-dev libxcb-sync-dev
  libxcb-xfixes0-dev libxcb-xinerama0-dev libxcb-xkb-dev libxcb-xinput-dev libxcb-render0-dev
  libxcb-glx0-dev libxcb-cursor-dev libxkbcommon-dev libxkbcommon-x11-dev libdbus-1-dev
  libatspi2.0-dev libfontconfig-dev libfreetype-dev libwayland-dev libwayland-bin wayland-protocols
)

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
key=$( { echo "$qt_version"; printf '%s\n' "${qtbase_options[@]}" -- "${qtwayland_options[@]}"; } |
  sha256sum | cut -c1-16)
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
nice "$prefix/bin/qt-configure-module" "$wayland_src" "${qtwayland_options[@]}" >configure.log 2>&1
nice cmake --build . --parallel "$(nproc)" >build.log 2>&1
cmake --install . >install.log 2>&1
echo "built in $(( $(date +%s) - start )) s" >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
