#!/usr/bin/env bash
# The manual pages render without a warning from man, and every option that
# quorvel-txt2pdf --help lists is in its page.
# Usage: manual_test.sh PROGRAM PAGE...
set -euo pipefail
program=$1
shift
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "man warns about $page:"; echo "$warnings"; exit 1; }
done
page=$1
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
options=$("$program" --help | grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]*' | tr -d ' ,')
[[ -n $options ]] || { echo "no options found in $program --help"; exit 1; }
missing=0
for option in $options; do
  grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$text" || { echo "$page lacks $option"; missing=1; }
done
for section in "EXIT STATUS" EXAMPLES ENCODINGS FAILURES; do
  grep -q "^$section" <<<"$text" || { echo "$page lacks the section $section"; missing=1; }
done
exit "$missing"
