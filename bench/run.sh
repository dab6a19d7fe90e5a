#!/usr/bin/env bash
# Times quorvel-txt2pdf on a 1,600-page text (about 7 MB) against cp of the
# same file, in the same run, and prints the medians and their ratio.
# Target: the conversion takes at most 3 times as long as the copy.
# Usage: bench/run.sh [RUNS] (default 40). Needs hyperfine (scripts/setup.sh).
# The runs are made in rounds of ten that take turns between the commands, so
# that a slow spell of a shared machine falls on all of them alike.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-40}
tool=$(pwd)/build/quorvel-txt2pdf
[[ -x $tool ]] || bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_text.py "$work/input.txt" 1600
# The same lines with Cyrillic or Greek words in each: fallback fonts on every line.
python3 bench/make_text.py "$work/world.txt" --world 1600

# Time stays linear also for one very long line and for lines full of escapes.
python3 bench/make_text.py "$work/long3.txt" --long-line 3
python3 bench/make_text.py "$work/long6.txt" --long-line 6
python3 bench/make_text.py "$work/escapes3.txt" --escapes 3
python3 bench/make_text.py "$work/escapes6.txt" --escapes 6

# -N: no shell between hyperfine and the command, so only the command is timed.
# The output is removed before each run: every command starts from no file.
# Arguments that time one conversion of $work/NAME.txt, named NAME.
args=()
convert() { args+=(--prepare "rm -f $work/out.pdf" --command-name "$1" "$tool -q -o $work/out.pdf $work/$1.txt"); }
timeall() {  # NAME WARMUP: rounds of ten runs each into $work/NAME-ROUND.json
  local round
  for ((round = 0; round * 10 < runs; round++)); do
    hyperfine -N --style none --warmup "$2" --runs 10 --export-json "$work/$1-$round.json" "${args[@]}" \
      >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log"; exit 1; }
  done
  args=()
}
args+=(--prepare "rm -f $work/out" --command-name cp "cp $work/input.txt $work/out")
convert input
timeall times 3
args+=(--prepare "rm -f $work/out" --command-name cp "cp $work/world.txt $work/out")
convert world
timeall world 3
for name in long3 long6 escapes3 escapes6; do convert "$name"; done
timeall linear 2

"$tool" -q -o "$work/check.pdf" "$work/input.txt"
peak_kb=$( { /usr/bin/time -f '%M' "$tool" -q -o "$work/check.pdf" "$work/input.txt"; } 2>&1 >/dev/null || true)
world_peak_kb=$( { /usr/bin/time -f '%M' "$tool" -q -o "$work/worldcheck.pdf" "$work/world.txt"; } 2>&1 >/dev/null || true)
python3 - "$work" "$runs" "${peak_kb:-?}" "${world_peak_kb:-?}" <<'PY'
import glob, json, os, statistics, subprocess, sys
work, runs, peak, worldpeak = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]

def load(name):
    """Median milliseconds of each command over all rounds of NAME."""
    times = {}
    for path in glob.glob(os.path.join(work, name + "-*.json")):
        for result in json.load(open(path))["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
    return {command: statistics.median(t) * 1000 for command, t in times.items()}

results = load("times")
size = os.path.getsize(os.path.join(work, "input.txt"))
pdf = os.path.getsize(os.path.join(work, "check.pdf"))
info = subprocess.run(["pdfinfo", os.path.join(work, "check.pdf")], capture_output=True, text=True).stdout
pages = next((l.split()[1] for l in info.splitlines() if l.startswith("Pages:")), "?")
cp, q = results["cp"], results["input"]
print(f"input {size} bytes -> {pages} pages, {pdf} bytes of PDF; median of {runs} runs each")
print(f"cp               {cp:7.2f} ms")
print(f"quorvel-txt2pdf  {q:7.2f} ms   peak memory {peak} KB")
print(f"ratio            {q / cp:7.2f}   (target: at most 3)")
world = load("world")
wsize = os.path.getsize(os.path.join(work, "world.txt"))
wpdf = os.path.getsize(os.path.join(work, "worldcheck.pdf"))
print(f"every line with Cyrillic or Greek: input {wsize} bytes -> {wpdf} bytes of PDF")
print(f"cp               {world['cp']:7.2f} ms")
print(f"quorvel-txt2pdf  {world['world']:7.2f} ms   peak memory {worldpeak} KB")
print(f"ratio            {world['world'] / world['cp']:7.2f}   (target: at most 5)")
linear = load("linear")
print("linear time (twice the input should take about twice as long, less the start-up):")
for name, label in (("long", "one line of"), ("escapes", "lines of ( \\ ) only,")):
    small, large = linear[name + "3"], linear[name + "6"]
    print(f"  {label:22} 3 MB {small:6.2f} ms, 6 MB {large:6.2f} ms, ratio {large / small:4.2f}")
PY
