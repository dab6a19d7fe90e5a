#!/usr/bin/env bash
# Times quorvel-txt2pdf on a 1,600-page text against cp of the same file, in
# the same run, and prints the medians and their ratio. Target: at most 3.
# Usage: bench/run.sh [RUNS] (default 15); builds first if needed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
tool=build/quorvel-txt2pdf
[[ -x $tool ]] || bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_text.py "$work/input.txt" 1600
bytes=$(stat -c %s "$work/input.txt")

# Median wall time in milliseconds of running "$@" $runs times.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out"
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.2f", a[int((NR + 1) / 2)] / 1000 }'
}

# Warm the page cache and the binaries once.
cp "$work/input.txt" "$work/out"
"$tool" -q -o "$work/out" "$work/input.txt"

cp_ms=$(median_ms cp "$work/input.txt" "$work/out")
q_ms=$(median_ms "$tool" -q -o "$work/out" "$work/input.txt")
"$tool" -q -o "$work/check.pdf" "$work/input.txt"
pages=$(pdfinfo "$work/check.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }' || true)
peak_kb=$( { /usr/bin/time -f '%M' "$tool" -q -o "$work/out" "$work/input.txt"; } 2>&1 >/dev/null | tail -1 || true)

echo "input: $bytes bytes, ${pages:-?} pages; output: $(stat -c %s "$work/check.pdf") bytes; $runs runs each"
echo "cp:              $cp_ms ms (median)"
echo "quorvel-txt2pdf: $q_ms ms (median), peak memory ${peak_kb:-?} KB"
awk -v q="$q_ms" -v c="$cp_ms" 'BEGIN { printf "ratio quorvel-txt2pdf / cp: %.2f (target: at most 3)\n", q / c }'
