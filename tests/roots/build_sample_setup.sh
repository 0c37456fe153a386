#!/usr/bin/env bash
# Builds the sample setup package (tests/sample_package) for the roots of packaging/roots, which
# have no Qt: against the static Qt of scripts/package, with libstdc++ linked in, into
# build-roots/. Prints the program's path on its last line.
#   tests/roots/build_sample_setup.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-roots

qt_prefix=$(bash packaging/static-qt.sh | tail -n 1)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DHEYU_CORE_ONLY=ON \
  -DHEYU_BENCH=OFF -DHEYU_FUZZ=OFF -DHEYU_SANITIZE= -DCMAKE_PREFIX_PATH="$qt_prefix" "${launcher[@]}" \
  -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" >"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
rm -f "$build.log"
nice cmake --build "$build" -j "$(nproc)" --target heyu_sample_setup >&2
program=$build/tests/sample_package/heyu_sample_setup

# Only the C library may come from the system.
if readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -Ev '^(libc|libm|ld-linux-x86-64)\.so' >&2; then
  echo "build_sample_setup: the sample setup program needs the libraries above from the system" >&2
  exit 1
fi
echo "$program"
