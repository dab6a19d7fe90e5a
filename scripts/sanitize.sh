#!/usr/bin/env bash
# Builds the engine, the command-line tool and their tests with sanitizers and
# runs them: address,undefined into build-asan/, thread into build-tsan/.
# Any report fails the run; the window is left out (Qt is not built with the
# checks). Usage: scripts/sanitize.sh address,undefined|thread
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: scripts/sanitize.sh address,undefined|thread}
case $kind in
  thread) dir=build-tsan ;;
  *) dir=build-asan ;;
esac
# -O1 with line tables: quick to build, and reports still name files and lines.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE="$kind" \
  -DQUORVEL_WINDOW=OFF -DQUORVEL_PACKAGING=OFF >/dev/null
cmake --build "$dir" -- -j"${SANITIZE_BUILD_JOBS:-2}"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Left out here, each for its reason:
# - the readers tests spend their time in qpdf, Ghostscript and MuPDF, which the
#   checks do not cover; the engine meets the same settings in the other tests;
# - the long-line tests measure peak memory, which the checks' shadow memory
#   multiplies, and trace the program with strace;
# - the replacement tests that slow a run with strace: LeakSanitizer cannot
#   work under a tracer;
# - the example program is built without the checks against this library.
ctest --test-dir "$dir" --output-on-failure -j2 \
  -E '^(Fonts/Readers\.|LongLine\.|Replacement\.(ASignal|ALinkSwapped|TwoRuns)|Library\.ExampleBuilds)'
echo "sanitize: $kind clean"
