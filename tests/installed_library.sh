#!/usr/bin/env bash
# Installs the build into a private prefix, then builds the example program
# against it twice, through the CMake package and through pkg-config, and
# converts a text with each.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for private in engine pdf layout platform; do
  if [ -e "$work/prefix/include/$private" ]; then echo "private headers installed: include/$private"; exit 1; fi
done

cmake -S "$source/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
printf 'Hello from the example\n' > "$work/in.txt"
"$work/cmake/convert" "$work/in.txt" "$work/cmake.pdf"
grep -q "^%PDF-1" "$work/cmake.pdf"

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib/$(gcc -print-multiarch)/pkgconfig"
# shellcheck disable=SC2046
g++ -std=c++20 -o "$work/convert-pc" "$source/examples/convert.cpp" $(pkg-config --cflags --libs quorvel)
"$work/convert-pc" "$work/in.txt" "$work/pc.pdf"
pdftotext "$work/pc.pdf" - | grep -q "Hello from the example"
echo "example built against the installed package and through pkg-config"
