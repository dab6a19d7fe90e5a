#!/usr/bin/env bash
# bash completion of quorvel-txt2pdf and quorvel-pdf: options from --help,
# each offered once, values of --font, --paper (from --help) and --rotation,
# nothing after other value options, text files before other files, and only
# files after "--".
# Usage: completion_test.sh COMPLETION-FILE PROGRAM-FOLDER
set -uo pipefail
source "$1"
PATH=$(realpath "$2"):$PATH
failed=0

complete -p quorvel-txt2pdf >/dev/null || { echo "no completion for quorvel-txt2pdf"; failed=1; }
complete -p quorvel-pdf >/dev/null || { echo "no completion for quorvel-pdf"; failed=1; }

# expect "COMMAND LINE" "CANDIDATES": the last word of the line is completed.
expect() {
  local line=$1 want=$2
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+).*/\1/')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  local got="${COMPREPLY[*]}"
  # "--header" offers "--header-text" too: what is wanted leads what is offered.
  [[ ${3-} == leads && $got == "$want "* ]] && got=$want
  if [[ $got != "$want" ]]; then
    echo "completing '$line': got '$got', expected '$want'"
    failed=1
  fi
}

expect "quorvel-txt2pdf --fo" "--font"
expect "quorvel-txt2pdf --font C" "Courier"
expect "quorvel-txt2pdf --font " "Courier Times-Roman Arial"
expect "quorvel-txt2pdf --paper le" "letter legal ledger"
expect "quorvel-txt2pdf --rotation " "0 90 180 270 360"
expect "quorvel-txt2pdf -q" "-q"
expect "quorvel-txt2pdf --ti" "--title"
expect "quorvel-txt2pdf --title " ""
# Papers come from the help, all of them.
expect "quorvel-txt2pdf --paper a" "a3 a4 a5"
expect "quorvel-txt2pdf --paper " "letter legal ledger tabloid executive a3 a4 a5 b5"
# An option already given is not offered again, in either spelling.
expect "quorvel-txt2pdf -q --q" ""
expect "quorvel-txt2pdf --quiet -" "-h --help --version -o --output --font --size --rotation --tab-size --paper --title --author --subject --keywords --creator --fallback-font --lang --no-fallback --no-font-cache --trim-indent -n --line-numbers --header --header-text --compress --ansi --highlight --style --list-languages --list-styles --tagged --pdfa"
expect "quorvel-txt2pdf --header" "--header --header-text"
expect "quorvel-txt2pdf -o a.pdf --ou" ""
expect "quorvel-txt2pdf --font=Arial --fo" ""
expect "quorvel-txt2pdf --size 12 --su" "--subject"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir notes-folder
touch notes.md notes.txt notes.pdf Notes2.TXT
expect "quorvel-txt2pdf --size 12 no" "notes.txt notes-folder notes.md notes.pdf"
expect "quorvel-txt2pdf -o no" "notes.pdf notes-folder notes.md notes.txt"
expect "quorvel-pdf N" "Notes2.TXT"
expect "quorvel-pdf no" "notes.txt notes-folder notes.md notes.pdf"
# A value that is typed is never a file name.
expect "quorvel-txt2pdf --tab-size " ""
expect "quorvel-txt2pdf --fallback-font no" ""
expect "quorvel-txt2pdf --size no" ""
# After "--" every word is a file, one that starts with a dash too.
touch ./-dash.txt
expect "quorvel-txt2pdf -- -" "-dash.txt"
expect "quorvel-txt2pdf -- --q" ""

# Every option of the help is offered, with those its name begins (--header, --header-text).
options=$(quorvel-txt2pdf --help | grep -oE -- '(^|[ ,])--[A-Za-z][-A-Za-z0-9]*' | tr -d ' ,' | awk '!seen[$0]++')
for option in $options; do
  expect "quorvel-txt2pdf $option" "$(grep -E -- "^$option" <<<"$options" | tr '\n' ' ' | sed 's/ $//')"
done
exit "$failed"
