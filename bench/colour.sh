#!/usr/bin/env bash
# Times --highlight and --ansi side by side with the plain conversion and the
# code printers people know, in one run on the same files: 2,000 and 20,000
# lines of C headers from /usr/include, and a 20,000-line coloured log (gcc's
# errors, git diff --color, ls --color, repeated). Best of three runs each.
# Usage: bench/colour.sh [PROGRAM] (default build/quorvel-txt2pdf)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/quorvel-txt2pdf}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat /usr/include/*.h | head -n 2000 > "$work/c2000.c" || true
cat /usr/include/*.h /usr/include/*/*.h | head -n 20000 > "$work/c20000.c" || true
printf 'int main(void) { int n = "x"; return m }\n' > "$work/bad.c"
(cd "$work" && gcc -fdiagnostics-color=always -c bad.c 2> gcc.log || true)
{ cat "$work/gcc.log"; git log -3 -p --color=always | head -n 300 || true; ls -l --color=always /usr/lib; } > "$work/unit.log"
while [[ $(wc -l < "$work/log20000.log" 2>/dev/null || echo 0) -lt 20000 ]]; do cat "$work/unit.log" >> "$work/log20000.log"; done
head -n 20000 "$work/log20000.log" > "$work/log.log"

best() {  # COMMAND: the best of three wall times in seconds, or "> 120" past two minutes
    local best=
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        if ! timeout 120 bash -c "$1" >/dev/null 2>&1; then echo "> 120"; return; fi
        end=$(date +%s.%N)
        best=$(python3 -c "import sys; a=float(sys.argv[1]); b=sys.argv[2]; print(min(a, float(b)) if b else a)" "$(echo "$end - $start" | bc)" "$best")
    done
    printf '%.3f\n' "$best"
}
echo "| file | plain | --highlight | --ansi | source-highlight alone | enscript -E --color, ps2pdf | a2ps --pretty-print, ps2pdf |"
echo "|---|---|---|---|---|---|---|"
for f in c2000.c c20000.c; do
    echo "| $f | $(best "$program -q $work/$f -o $work/out.pdf") | $(best "$program -q --highlight $work/$f -o $work/out.pdf") | | $(best "source-highlight -s c -f esc -i $work/$f -o $work/out.txt") | $(best "enscript -q -E --color -p - $work/$f | ps2pdf - $work/out.pdf") | $(best "a2ps -q --pretty-print -o - $work/$f | ps2pdf - $work/out.pdf") |"
done
echo "| log.log | $(best "$program -q $work/log.log -o $work/out.pdf") | | $(best "$program -q --ansi $work/log.log -o $work/out.pdf") | | | |"
