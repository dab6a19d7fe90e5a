#!/usr/bin/env bash
# Draws the README's pictures of highlighted code and of terminal colours:
# a C header, a Python module and a shell script with --highlight, and gcc's
# errors, git diff --color and ls --color with --ansi, each the top of its
# first page. Usage: scripts/colour_pictures.sh [PROGRAM] (default build/quorvel-txt2pdf)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/quorvel-txt2pdf}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -n 60 /usr/include/stdio.h | tail -n 40 > "$work/stdio.h"
sed -n 140,179p /usr/lib/python3*/textwrap.py > "$work/textwrap.py"
head -n 60 /usr/bin/zdiff | tail -n 40 > "$work/zdiff"
# zdiff has no extension: its language is told by its first line.
sed -i '1i #!/bin/sh' "$work/zdiff"
printf '#include <stdio.h>\nint main(void) {\n    int count = "three";\n    printf("%%d\\n", count)\n    return undefined;\n}\n' > "$work/broken.c"
(cd "$work" && gcc -fdiagnostics-color=always -c broken.c 2> gcc.log || true)
git log -1 --format= -p --color=always 42ce3ff -- text/controls.cpp | head -n 40 > "$work/diff.log" || true
ls -l --color=always /usr/lib | head -n 40 > "$work/ls.log" || true

draw() {  # NAME ARGUMENTS...: the top of the first page into docs/colour-NAME.png
    local name=$1
    shift
    "$program" -q --font Courier --size 9 "$@" -o "$work/$name.pdf"
    pdftoppm -f 1 -l 1 -singlefile -r 90 -png -x 40 -y 40 -W 690 -H 420 "$work/$name.pdf" "docs/colour-$name"
}
draw c --highlight "$work/stdio.h"
draw python --highlight "$work/textwrap.py"
draw shell --highlight "$work/zdiff"
draw gcc --ansi "$work/gcc.log"
draw diff --ansi "$work/diff.log"
draw ls --ansi "$work/ls.log"
echo "pictures: docs/colour-{c,python,shell,gcc,diff,ls}.png"
