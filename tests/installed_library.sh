#!/usr/bin/env bash
# Installs the build into a private prefix, then builds the example program
# against it twice, through the CMake package and through pkg-config, and
# converts a text with each; a plugin (a shared object) links it too. None of
# them carries a runpath, and the installed files hold no path of the build
# folder. With the build folder out of sight the installed program, both
# examples and the plugin, each installed into the prefix, still convert
# Cyrillic, which needs the module: the engine finds it from their place.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for private in engine pdf layout platform programs; do
  if [ -e "$work/prefix/include/$private" ]; then fail "private headers installed: include/$private"; fi
done
module=$(find "$work/prefix" -name 'quorvel-world.so')
[ -n "$module" ] || fail "the module was not installed"
modules=$(dirname "$module")

# The library for embedding is useless without the module: its component brings it.
cmake --install "$build" --prefix "$work/devel" --component Devel >/dev/null
[ -n "$(find "$work/devel" -name 'quorvel-world.so')" ] || fail "the Devel component leaves the module out"

while IFS= read -r -d '' file; do
  if strings -a "$file" | grep -qF "$build"; then fail "${file#"$work"/} holds the build folder's path $build"; fi
done < <(find "$work/prefix" "$work/devel" -type f -print0)

cmake -S "$source/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
cmake --install "$work/cmake" --prefix "$work/prefix" >/dev/null
printf 'Hello from the example\n' > "$work/in.txt"
"$work/prefix/bin/convert" "$work/in.txt" "$work/cmake.pdf"
grep -q "^%PDF-1" "$work/cmake.pdf"

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib/$(gcc -print-multiarch)/pkgconfig"
# shellcheck disable=SC2046
g++ -std=c++20 -o "$work/prefix/bin/convert-pc" "$source/examples/convert.cpp" $(pkg-config --cflags --libs quorvel)
"$work/prefix/bin/convert-pc" "$work/in.txt" "$work/pc.pdf"
pdftotext "$work/pc.pdf" - | grep -q "Hello from the example"

# The static library goes into a shared object (a plugin) as well: it is
# position-independent. The plugin, in the prefix's library folder, is loaded
# by a program that knows nothing of Quorvel, and finds the module beside it.
cat > "$work/plugin.cpp" <<'PLUGIN'
#include <quorvel/converter.h>
extern "C" int plugin_convert(const char* input, const char* output) {
    return quorvel::convertFile(input, output, quorvel::ConversionOptions{}).completed ? 0 : 1;
}
PLUGIN
cat > "$work/host.cpp" <<'HOST'
#include <dlfcn.h>
#include <cstdio>
int main(int argc, char** argv) {
    if (argc != 4) return 2;
    void* plugin = dlopen(argv[1], RTLD_NOW);
    if (plugin == nullptr) { std::fprintf(stderr, "%s\n", dlerror()); return 2; }
    auto convert = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(plugin, "plugin_convert"));
    return convert == nullptr ? 2 : convert(argv[2], argv[3]);
}
HOST
# shellcheck disable=SC2046
libdir=$(dirname "$(find "$work/prefix" -name libquorvel.a)")
g++ -std=c++20 -shared -fPIC -Wl,--no-undefined -o "$libdir/plugin.so" "$work/plugin.cpp" $(pkg-config --cflags --libs quorvel)
g++ -std=c++20 -o "$work/host" "$work/host.cpp" -ldl
# A runpath in a packaged program is an error to lintian: the engine's own
# lookup needs none.
for built in "$work/prefix/bin/convert" "$work/prefix/bin/convert-pc" "$libdir/plugin.so"; do
  if readelf -d "$built" | grep -qE 'RUNPATH|RPATH'; then fail "${built#"$work"/} carries a runpath: $(readelf -d "$built" | grep -E 'R(UN)?PATH')"; fi
done

# Every symbol the library defines for others is in its namespace (the C++
# runtime's inline copies aside, which every program may hold).
outside=$(nm -g -C --defined-only "$(find "$work/prefix" -name libquorvel.a)" | awk 'NF >= 3 && $2 ~ /^[TDBRGSC]$/' |
  grep -v ' quorvel::' || true)
[ -z "$outside" ] || fail "libquorvel.a defines symbols outside the quorvel namespace: $outside"

# A copy of the program away from any prefix has no module of its own.
mkdir "$work/lone"
cp "$work/prefix/bin/quorvel-txt2pdf" "$work/lone/"
printf 'Привет, мир\n' > "$work/cyrillic.txt"

cat > "$work/world.sh" <<'WORLD'
set -euo pipefail
work=$1 modules=$2 libdir=$3
expect_text() {  # PDF
  pdftotext "$1" - | grep -q "Привет, мир" || { echo "no Cyrillic text in ${1#"$work"/}" >&2; exit 1; }
}
"$work/prefix/bin/convert" "$work/cyrillic.txt" "$work/cmake-ru.pdf" >/dev/null
expect_text "$work/cmake-ru.pdf"
"$work/prefix/bin/convert-pc" "$work/cyrillic.txt" "$work/pc-ru.pdf" >/dev/null
expect_text "$work/pc-ru.pdf"
"$work/host" "$libdir/plugin.so" "$work/cyrillic.txt" "$work/plugin-ru.pdf"
expect_text "$work/plugin-ru.pdf"
"$work/prefix/bin/quorvel-txt2pdf" "$work/cyrillic.txt" -o "$work/installed-ru.pdf"
expect_text "$work/installed-ru.pdf"

if "$work/lone/quorvel-txt2pdf" "$work/cyrillic.txt" -o "$work/lone.pdf" 2>"$work/lone.err"; then
  echo "a copy of the program without its module loaded some other module" >&2; exit 1
fi
grep -q "quorvel-world.so was not found beside $work/lone/quorvel-txt2pdf" "$work/lone.err" ||
  { echo "the missing module is not named:" >&2; cat "$work/lone.err" >&2; exit 1; }
QUORVEL_MODULE_DIR=$modules "$work/lone/quorvel-txt2pdf" "$work/cyrillic.txt" -o "$work/lone.pdf"
expect_text "$work/lone.pdf"
if QUORVEL_MODULE_DIR=$work/nowhere "$work/prefix/bin/quorvel-txt2pdf" "$work/cyrillic.txt" -o "$work/nowhere.pdf" \
     2>"$work/nowhere.err"; then
  echo "QUORVEL_MODULE_DIR naming an empty folder was passed over" >&2; exit 1
fi
grep -q "in QUORVEL_MODULE_DIR ($work/nowhere)" "$work/nowhere.err" ||
  { echo "the empty QUORVEL_MODULE_DIR is not named:" >&2; cat "$work/nowhere.err" >&2; exit 1; }
WORLD

# The build folder hidden under an empty one, as if moved away, where the
# system lets a user mount in a namespace of its own.
if unshare --user --map-root-user --mount true 2>/dev/null; then
  # shellcheck disable=SC2016  # expanded by the inner shell, from its arguments
  unshare --user --map-root-user --mount bash -c \
    'mount -t tmpfs none "$1" && bash "$2/world.sh" "$2" "$3" "$4"' hide "$build" "$work" "$modules" "$libdir"
else
  echo "cannot hide the build folder here; converting with it in place"
  bash "$work/world.sh" "$work" "$modules" "$libdir"
fi
echo "example built against the installed package and through pkg-config; Cyrillic converted without the build folder"
