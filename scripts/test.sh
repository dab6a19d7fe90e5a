#!/usr/bin/env bash
# Installs what is missing, builds, runs every test (the Debian package, its
# manual pages and completion among them), compares the command-line tool's
# documents with those of a base commit's, runs the engine's and the
# command-line tool's tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer and with ThreadSanitizer, then fuzzes the
# conversion for a minute (any finding fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j2
# The documents must stay byte for byte those of the commit before the
# engine's rework, until a change names a difference it makes on purpose.
bash scripts/compare_with_base.sh dd5e463
bash scripts/sanitize.sh address,undefined
bash scripts/sanitize.sh thread
bash scripts/fuzz.sh 60
