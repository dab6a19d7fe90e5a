#!/usr/bin/env bash
# Installs what is missing, builds, and converts the sample text shipped in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
mkdir -p out
./build/quorvel-txt2pdf --title "Quorvel sample" --author "Quorvel" -o out/sample.pdf samples/sample.txt
echo "The PDF is at $(pwd)/out/sample.pdf"
