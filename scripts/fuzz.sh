#!/usr/bin/env bash
# Builds the fuzz target with Clang into build-fuzz/ and fuzzes the conversion
# for SECONDS (default 60), starting from fuzz/corpus/. New inputs the fuzzer
# finds go to build-fuzz/corpus/; a crash, a sanitizer report or a hang stops
# the run, leaves the input in build-fuzz/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_BUILD_JOBS:-2}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_WINDOW=OFF -DQUORVEL_WERROR=ON >/dev/null
cmake --build build-fuzz --target quorvel_fuzz -- -j"$jobs"

# Reports name functions and lines when the symbolizer is there.
if [[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer UBSAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
mkdir -p build-fuzz/corpus
# Generated corpus first: the fuzzer adds what it finds to the first folder.
set +e
./build-fuzz/fuzz/quorvel_fuzz build-fuzz/corpus fuzz/corpus \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix=build-fuzz/ -print_final_stats=1 >build-fuzz/fuzz.log 2>&1
status=$?
set -e
if ((status != 0)); then
  tail -n 60 build-fuzz/fuzz.log >&2
  echo "fuzz: the fuzzer found a fault (exit $status); the input is the crash-/timeout-/oom- file in build-fuzz/," \
    "the whole log build-fuzz/fuzz.log" >&2
  exit 1
fi
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' build-fuzz/fuzz.log
echo "fuzz: ${seconds} s without a finding"
