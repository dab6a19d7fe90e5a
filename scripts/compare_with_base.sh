#!/usr/bin/env bash
# Converts the same texts with the quorvel-txt2pdf of BASE (any commit-ish,
# default dd5e463) and with this tree's, and fails when any document, exit
# status or message differs by a byte (the creation date aside). The texts:
# every test fixture, fuzz corpus file and sample, the benchmark's texts,
# seeded generated ones over every font, size, rotation, paper, tab size,
# encoding and line end, texts at the page limit and lines past a mebibyte,
# and the system's licences, C headers and manual pages.
#
# Usage: scripts/compare_with_base.sh [--keep] [--only REGEX] [--allowed FILE] [BASE]
#   --keep          keep the texts and the folders of runs that differ
#                   (COMPARE_KEEP=1 does the same); their place is printed
#   --only REGEX    compare only the runs whose names match
#   --allowed FILE  runs that may differ, with why (default
#                   tests/differential/expected_differences.txt)
#
# BASE is built once into build-base/<commit>/ and reused; this tree's program
# is brought up to date in build/ (scripts/build.sh quorvel-txt2pdf).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

keep=${COMPARE_KEEP:-0}
only=
allowed=$root/tests/differential/expected_differences.txt
base=dd5e463
while (($#)); do
  case $1 in
    --keep) keep=1 ;;
    --only) only=${2:?--only needs a regular expression}; shift ;;
    --allowed) allowed=$(realpath "${2:?--allowed needs a file}"); shift ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare: unknown option $1" >&2; exit 2 ;;
    *) base=$1 ;;
  esac
  shift
done
jobs=${COMPARE_JOBS:-2}
started=$SECONDS

commit=$(git rev-parse --verify --quiet "$base^{commit}") ||
  { echo "compare: '$base' names no commit here (a shallow clone lacks the history?)" >&2; exit 2; }

# The program in a build folder; where it lies there may change between commits.
program_in() {
  if [[ -x $1/quorvel-txt2pdf ]]; then echo "$1/quorvel-txt2pdf"; return; fi
  find "$1" -name quorvel-txt2pdf -type f -perm -u+x -print -quit
}

# The base: its sources as committed, built without the window, tests or
# packaging, which the program does not need.
cache=$root/build-base/$commit
if [[ ! -f $cache/src.done ]]; then
  rm -rf "$cache"
  mkdir -p "$cache/src"
  git archive "$commit" | tar -x -C "$cache/src"
  touch "$cache/src.done"
fi
if [[ ! -f $cache/build/build.ninja ]]; then
  cmake -S "$cache/src" -B "$cache/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WINDOW=OFF \
    -DQUORVEL_TESTS=OFF -DQUORVEL_PACKAGING=OFF >"$cache/configure.log" 2>&1 ||
    { cat "$cache/configure.log" >&2; echo "compare: the base $base could not be configured" >&2; exit 1; }
fi
echo "compare: building base $base (${commit:0:12}) in build-base/${commit:0:12}..."
cmake --build "$cache/build" --target quorvel-txt2pdf -j "$jobs" >"$cache/build.log" 2>&1 ||
  { tail -n 40 "$cache/build.log" >&2; echo "compare: the base $base could not be built" >&2; exit 1; }
base_program=$(program_in "$cache/build")

echo "compare: building this tree's quorvel-txt2pdf in build/..."
CMAKE_BUILD_PARALLEL_LEVEL=$jobs bash scripts/build.sh quorvel-txt2pdf >/dev/null
current_program=$(program_in build)
[[ -n $base_program && -n $current_program ]] || { echo "compare: a build left no quorvel-txt2pdf" >&2; exit 1; }
echo "compare: builds ready after $((SECONDS - started)) s"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-compare.XXXXXX")
if [[ $keep == 1 ]]; then
  trap 'echo "compare: texts and differing runs kept in $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
python3 tests/differential/make_inputs.py "$root" "$work" >/dev/null
status=0
python3 tests/differential/compare.py "$base_program" "$current_program" "$work" --allowed "$allowed" \
  --jobs "$jobs" ${only:+--only "$only"} $([[ $keep == 1 ]] && echo --keep) || status=$?
echo "compare: base $base against this tree, $((SECONDS - started)) s in all"
exit $status
