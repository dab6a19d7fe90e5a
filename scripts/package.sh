#!/usr/bin/env bash
# Builds the Debian packages quorvel-txt2pdf, quorvel-pdf and libquorvel-dev
# (<name>_<version>_<arch>.deb) into DIR (default out/) and prints their
# paths. They are built as Debian builds its packages, in a folder of their own
# (BUILD-DIR/package, default build/package): the compiler and linker flags
# from dpkg-buildflags (hardening, -ffile-prefix-map), the system's C++
# runtime, SOURCE_DATE_EPOCH for every date written (the last commit's time
# when it is not set) and umask 022, so two builds give the same files.
# Usage: scripts/package.sh [BUILD-DIR [DIR]]
set -euo pipefail
# The packages' folders and files take their modes from here, not from the
# umask of whoever builds them (002 would make folders group-writable).
umask 022
cd "$(dirname "$0")/.."
source=$(pwd)
build=$(realpath -m "${1:-build}")/package
dest=$(realpath -m "${2:-out}")
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || date -u -d 2026-12-13 +%s)
fi
export SOURCE_DATE_EPOCH
# Files made under another date (the resources Qt's rcc stamps, the manual
# page's date) would stay as they were: a new date builds from scratch.
if [[ -f $build/CMakeCache.txt && $(cat "$build/source-date-epoch" 2>/dev/null) != "$SOURCE_DATE_EPOCH" ]]; then
  rm -rf "$build"
fi
mkdir -p "$build"
echo "$SOURCE_DATE_EPOCH" >"$build/source-date-epoch"
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
# RelWithDebInfo: -O2 -g as dpkg-buildflags gives them, and NDEBUG; the
# package's binaries are stripped.
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DQUORVEL_TESTS=OFF \
  -DQUORVEL_STATIC_RUNTIME=OFF -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" >/dev/null
mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
for deb in "$work"/*.deb; do
  mv -f "$deb" "$dest/"
  echo "$dest/$(basename "$deb")"
done
