#!/usr/bin/env python3
"""Writes qt-third-party.txt: the notices of the third-party code inside the parts of Qt that the
single-file installer links (Core, Gui, Widgets, DBus, the xcb and wayland platform plugins, the
xdg-shell integration and the image format plugins), taken from the qt_attribution.json files of
the Qt sources it is built from.

    qt_third_party.py QTBASE_SRC QTWAYLAND_SRC > qt-third-party.txt
"""
import json
import pathlib
import sys

# What goes into the file, by attribution id, grouped by the Qt part that carries it. Left out:
# what only other platforms, modules or configurations use (Android, WebAssembly, macOS, Vulkan,
# OpenGL, Network, the bundled FreeType (the system's is used), pixman (ARM NEON only)), and what
# packaging/static-qt.sh leaves out of the build (md4c of the Markdown reader, the ivi and
# fullscreen shells' protocols).
QTBASE = [
    ("Qt Core", ["doubleconversion", "easing", "forkfd", "md4", "md5", "sha1", "sha3_endian",
                 "sha3_keccak", "rfc6234", "blake2", "siphash", "pcre2", "pcre2-sljit", "tinycbor",
                 "zlib", "unicode-character-database", "unicode-cldr"]),
    ("Qt Gui", ["harfbuzz-ng", "libpng", "grayraster", "smooth-scaling-algorithm",
                "xserverhelper", "aglfn", "icc-sRGB-color-profile"]),
    ("Qt Gui, JPEG image format plugin", ["libjpeg"]),
    ("Qt D-Bus", ["libdbus-1-headers"]),
    ("Qt xcb platform plugin", ["xcb-xinput"]),
]
QTWAYLAND = [
    ("Qt wayland platform plugin and its shell integrations",
     ["wayland-protocol", "wayland-pointer-gestures-protocol", "wayland-tablet-protocol",
      "wayland-text-input-unstable-v1", "wayland-text-input-unstable-v2",
      "wayland-text-input-unstable-v4-wip", "wayland-primary-selection-protocol",
      "wayland-xdg-output-protocol", "wayland-xdg-shell-protocol",
      "wayland-xdg-decoration-protocol", "wayland-xdg-activation"]),
]


def attributions(root):
    found = {}
    for path in sorted(pathlib.Path(root, "src").rglob("qt_attribution.json")):
        data = json.loads(path.read_text(encoding="utf-8"), strict=False)
        for entry in data if isinstance(data, list) else [data]:
            found[entry["Id"]] = (path.parent, entry)
    return found


def licence_files(entry):
    files = entry.get("LicenseFiles") or entry.get("LicenseFile") or []
    return [files] if isinstance(files, str) else files


def write(out, groups, found):
    shown = {}
    for part, ids in groups:
        for ident in ids:
            folder, entry = found[ident]
            out.write("-" * 78 + "\n")
            out.write(f"{entry['Name']} ({ident})\n")
            out.write(f"  In: {part}\n")
            if entry.get("Version"):
                out.write(f"  Version: {entry['Version']}\n")
            out.write(f"  Licence: {entry['License']}\n")
            copyright = entry.get("Copyright", "").strip()
            if copyright:
                out.write("\n" + "\n".join(line.strip() for line in copyright.splitlines()) + "\n")
            for name in licence_files(entry):
                text = (folder / name).read_text(encoding="utf-8", errors="replace").strip()
                if text in shown:
                    out.write(f"\n(Licence text as for {shown[text]} above.)\n")
                    continue
                shown[text] = entry["Name"]
                out.write("\n" + text + "\n")
            out.write("\n")


def main():
    base, wayland = sys.argv[1], sys.argv[2]
    out = sys.stdout
    out.write("Third-party code inside the Qt libraries and plugins linked into this program\n")
    out.write("(from the qt_attribution.json files of qtbase and qtwayland 6.4.2)\n\n")
    write(out, QTBASE, attributions(base))
    write(out, QTWAYLAND, attributions(wayland))


if __name__ == "__main__":
    main()
