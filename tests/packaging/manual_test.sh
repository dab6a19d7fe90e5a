#!/usr/bin/env bash
# The manual pages render without a warning from man, have the sections a
# reader looks for, carry none of the option parser's own words, and every
# option that quorvel-txt2pdf --help lists is in its page.
# Usage: manual_test.sh PROGRAM PAGE...
set -euo pipefail
program=$1
shift
render() { LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$1" 2>/dev/null | col -b; }
missing=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "man warns about $page:"; echo "$warnings"; exit 1; }
  text=$(render "$page")
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "REPORTING BUGS" "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || { echo "$page lacks the section $section"; missing=1; }
  done
  for word in FONTCONFIG_FILE QUORVEL_MODULE_DIR "fc-match(1)" "fonts-conf(5)"; do
    grep -qF -- "$word" <<<"$text" || { echo "$page never mentions $word"; missing=1; }
  done
  # Untrue since characters outside Windows-1252 have fallback fonts.
  if grep -qiE "(character that|character) Windows-1252 lacks becomes" <<<"$text"; then
    echo "$page says a character outside Windows-1252 becomes ?"; missing=1
  fi
  # The option parser's words ("Positionals:", "INPUT FILE ... REQUIRED",
  # "--size POINTS=10") are not for people.
  if grep -nE "Positionals|REQUIRED|--[a-z-]+ [A-Z]+=" <<<"$text"; then
    echo "$page carries the option parser's words"; missing=1
  fi
done
grep -qF QT_QPA_PLATFORM <<<"$(render "$2")" || { echo "$2 never mentions QT_QPA_PLATFORM"; missing=1; }
grep -qi "lower case and" <<<"$(render "$2")" && { echo "$2 says the name is turned to lower case first"; missing=1; }

page=$1
text=$(render "$page")
options=$("$program" --help | grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]*' | tr -d ' ,')
[[ -n $options ]] || { echo "no options found in $program --help"; exit 1; }
for option in $options; do
  grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$text" || { echo "$page lacks $option"; missing=1; }
done
for section in ENCODINGS FAILURES; do
  grep -q "^$section" <<<"$text" || { echo "$page lacks the section $section"; missing=1; }
done
exit "$missing"
