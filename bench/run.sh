#!/usr/bin/env bash
# Times quorvel-txt2pdf on a 1,600-page text (about 7 MB) against cp of the
# same file, in the same run, and prints the medians and their ratio.
# Target: the conversion takes at most 3 times as long as the copy.
# Usage: bench/run.sh [RUNS] (default 30). Needs hyperfine (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
tool=$(pwd)/build/quorvel-txt2pdf
[[ -x $tool ]] || bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_text.py "$work/input.txt" 1600

# -N: no shell between hyperfine and the command, so only the command is timed.
# The output is removed before each run: both commands start from no file.
hyperfine -N --style none --warmup 5 --runs "$runs" --export-json "$work/times.json" \
  --prepare "rm -f $work/out" --command-name cp "cp $work/input.txt $work/out" \
  --prepare "rm -f $work/out.pdf" --command-name quorvel-txt2pdf "$tool -q -o $work/out.pdf $work/input.txt" \
  >/dev/null

"$tool" -q -o "$work/check.pdf" "$work/input.txt"
peak_kb=$( { /usr/bin/time -f '%M' "$tool" -q -o "$work/check.pdf" "$work/input.txt"; } 2>&1 >/dev/null || true)
python3 - "$work" "$runs" "${peak_kb:-?}" <<'PY'
import json, os, statistics, subprocess, sys
work, runs, peak = sys.argv[1], sys.argv[2], sys.argv[3]
results = {r["command"]: r for r in json.load(open(os.path.join(work, "times.json")))["results"]}
size = os.path.getsize(os.path.join(work, "input.txt"))
pdf = os.path.getsize(os.path.join(work, "check.pdf"))
info = subprocess.run(["pdfinfo", os.path.join(work, "check.pdf")], capture_output=True, text=True).stdout
pages = next((l.split()[1] for l in info.splitlines() if l.startswith("Pages:")), "?")
cp = statistics.median(results["cp"]["times"]) * 1000
q = statistics.median(results["quorvel-txt2pdf"]["times"]) * 1000
print(f"input {size} bytes -> {pages} pages, {pdf} bytes of PDF; median of {runs} runs each")
print(f"cp               {cp:7.2f} ms")
print(f"quorvel-txt2pdf  {q:7.2f} ms   peak memory {peak} KB")
print(f"ratio            {q / cp:7.2f}   (target: at most 3)")
PY
