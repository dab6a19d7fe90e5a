#!/usr/bin/env bash
# Configures and builds into build/ (warnings are errors): everything, or only
# the targets named (scripts/build.sh quorvel-txt2pdf).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build "${targets[@]}"
