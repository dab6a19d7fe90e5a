#!/usr/bin/env bash
# Installs what is missing, builds, runs every test (the Debian package, its
# manual pages and completion among them), runs the engine's and the
# command-line tool's tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer and with ThreadSanitizer, then fuzzes the
# conversion for a minute (any finding fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j2
bash scripts/sanitize.sh address,undefined
bash scripts/sanitize.sh thread
bash scripts/fuzz.sh 60
