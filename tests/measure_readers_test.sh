#!/usr/bin/env bash
# scripts/measure_readers.py on two samples (Cyrillic and Arabic): it must
# print a Markdown table with a row for each and a total row, one cell per
# reader (n/a for one not installed). The counts are not checked: they are
# what the readers make of it.
# Skipped (77) where python3, node or pdf.js (tests/pdfjs/node_modules) is missing.
# Usage: measure_readers_test.sh SOURCE_DIR CLI
set -euo pipefail
source_dir=$1
cli=$2
if ! command -v python3 >/dev/null || ! command -v node >/dev/null || [[ ! -f $source_dir/tests/pdfjs/node_modules/pdfjs-dist/package.json ]]; then
  echo "python3, node or tests/pdfjs/node_modules is missing (scripts/setup.sh installs them)"
  exit 77
fi
table=$(python3 "$source_dir/scripts/measure_readers.py" --cli "$cli" --only cyrillic,arabic)
echo "$table"
fail() { echo "FAIL: $1"; exit 1; }
[[ $(wc -l <<<"$table") -eq 5 ]] || fail "the table is not a header, a rule and three rows"
head -n1 <<<"$table" | grep -qx '| Script | Lines | `pdftotext -raw` | `pdftotext` | `mutool draw -F txt` | pdf.js |' ||
  fail "unexpected header"
sed -n 2p <<<"$table" | grep -qx '|---|---:|---:|---:|---:|---:|' || fail "unexpected rule"
cell='([0-9]+ / [0-9]+|n/a)'
grep -Eqx "\| Cyrillic \| 12 \|( $cell \|){4}" <<<"$table" || fail "no Cyrillic row of four readers"
grep -Eqx "\| Arabic \| 12 \|( $cell \|){4}" <<<"$table" || fail "no Arabic row of four readers"
grep -Eqx "\| All \| 24 \|( ([0-9]+% / [0-9]+%|n/a) \|){4}" <<<"$table" || fail "no total row"
echo "the table has its rows"
