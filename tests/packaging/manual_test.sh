#!/usr/bin/env bash
# The manual pages render without a warning from man, have the sections a
# reader looks for, carry none of the option parser's own words, and every
# option that quorvel-txt2pdf --help lists is in its page. What the pages say
# of lines per page, of spaces, of the document information and of the PDF
# version is held against what quorvel-txt2pdf does.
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wrong() { echo "$*"; missing=1; }
# The pages' text as one line a paragraph, for claims that a line break splits.
flat() { render "$1" | tr -s ' \t\n' ' '; }
convert() {  # NAME TEXT OPTION...: converts TEXT into NAME.pdf in the work folder
  local name=$1 content=$2
  shift 2
  printf '%b' "$content" >"$work/$name.txt"
  "$program" -q "$@" -o "$work/$name.pdf" "$work/$name.txt"
}
# Lines per page: the number the pages give, and one more, make one page and two.
for page in "$@"; do
  claim=$(flat "$page" | grep -oE '[0-9]+ for Times-Roman 10 on letter paper' | cut -d' ' -f1 | sort -u || true)
  [[ -n $claim ]] || { wrong "$page gives no lines per page for Times-Roman 10 on letter paper"; continue; }
  [[ $claim != *$'\n'* ]] || { wrong "$page gives several lines per page: $claim"; continue; }
  convert full "$(seq -s '\n' 1 "$claim")\n"
  convert over "$(seq -s '\n' 1 $((claim + 1)))\n"
  [[ $(pdfinfo "$work/full.pdf" | awk '/^Pages:/ {print $2}') == 1 ]] || wrong "$page: $claim lines do not fit one page"
  [[ $(pdfinfo "$work/over.pdf" | awk '/^Pages:/ {print $2}') == 2 &&
     $(pdftotext -raw -f 2 -l 2 "$work/over.pdf" - | head -n 1) == $((claim + 1)) ]] ||
    wrong "$page: line $((claim + 1)) does not begin page 2, as $claim lines a page would have it"
done
all=$(for page in "$@"; do flat "$page"; done)
# Spaces: those that end a line go, indentation stays unless --trim-indent.
grep -qiE 'spaces around a line are trimmed' <<<"$all" && wrong "a page says spaces around a line are trimmed"
grep -qF 'indentation is kept' <<<"$all" || wrong "no page says that indentation is kept"
convert spaces '    indented   \n'
grep -qaF '(    indented' "$work/spaces.pdf" || wrong "indentation is not kept"
grep -qaF 'indented ' "$work/spaces.pdf" && wrong "the spaces that end a line are kept"
convert trimmed '    indented   \n' --trim-indent
grep -qaF '(indented' "$work/trimmed.pdf" || wrong "--trim-indent keeps the indentation"
# Document information in any script.
grep -qF 'keeps every character, in any script' <<<"$all" || wrong "no page says the document information keeps any script"
grep -qE 'Windows-1252, where a character it lacks becomes' <<<"$all" && wrong "a page says document information becomes ?"
title='Привет, κόσμε, नमस्ते, 你好, café'
convert info 'text\n' --title "$title" --author 'Zoë'
[[ $(pdfinfo -enc UTF-8 "$work/info.pdf" | sed -n 's/^Title: *//p') == "$title" ]] ||
  wrong "the title comes back as $(pdfinfo -enc UTF-8 "$work/info.pdf" | sed -n 's/^Title: *//p')"
[[ $(pdfinfo -enc UTF-8 "$work/info.pdf" | sed -n 's/^Author: *//p') == 'Zoë' ]] || wrong "the author does not come back"
# The version: 1.2 for plain text, 1.5 with line numbers, as the pages say.
grep -qE 'PDF 1\.2 documents' <<<"$all" && wrong "a page says every document is PDF 1.2"
grep -qF '1.5 for line numbers' <<<"$(flat "$1")" || wrong "$1 does not say that line numbers make PDF 1.5"
[[ $(head -c 8 "$work/info.pdf") == %PDF-1.2 ]] || wrong "plain text is not PDF 1.2: $(head -c 8 "$work/info.pdf")"
convert numbered 'one\ntwo\n' -n
[[ $(head -c 8 "$work/numbered.pdf") == %PDF-1.5 ]] || wrong "line numbers do not make PDF 1.5: $(head -c 8 "$work/numbered.pdf")"
exit "$missing"
