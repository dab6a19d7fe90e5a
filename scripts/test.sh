#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then fuzzes the conversion
# for a minute (any finding fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j2
bash scripts/fuzz.sh 60
