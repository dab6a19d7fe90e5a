#!/usr/bin/env bash
# Builds the Debian package quorvel-pdf_<version>_<arch>.deb from build/ (made
# by scripts/build.sh when missing) into DIR (default out/), and prints its path.
# Usage: scripts/package.sh [BUILD-DIR [DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
dest=$(realpath -m "${2:-out}")
if [[ ! -f $build/CPackConfig.cmake ]]; then
  [[ $build == "$(pwd)/build" ]] || { echo "package: $build is not a configured build folder" >&2; exit 1; }
  bash scripts/build.sh
fi
cmake --build "$build" >/dev/null
mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
for deb in "$work"/*.deb; do
  mv -f "$deb" "$dest/"
  echo "$dest/$(basename "$deb")"
done
