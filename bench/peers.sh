#!/usr/bin/env bash
# Times quorvel-txt2pdf against other text-to-PDF converters in one run, on the
# same 100-page and 1,600-page texts (bench/make_text.py): cp of the text as the
# floor, then CUPS's texttopdf (as ASCII and with CHARSET=utf-8), LibreOffice
# headless, enscript and a2ps taken to PDF by ps2pdf through a pipe and through
# a temporary PostScript file, and paps | ps2pdf, set to letter paper and about
# 10 points where they can be. Prints the median wall time and the peak memory
# of each, its median CPU time (user and system, of both programs of a
# pipeline: steadier than wall time when others share the machine), the ratio
# to cp and how many times faster quorvel-txt2pdf is than
# the fastest of the others.
# Targets on the 1,600-page text: at most 3 times cp, at least 100 times faster
# than the fastest other converter, peak memory under 10 MB.
#
# Usage: bench/peers.sh [OUR_RUNS [PEER_RUNS]]   (defaults 30 and 3)
# quorvel-txt2pdf and cp are timed by hyperfine in rounds of ten that take
# turns; the other converters take up to seconds a run, so they are timed by
# the clock, fewer times. paps | ps2pdf takes about nine minutes on the long
# text: it runs there only with PAPS_LONG=1, once. A converter that is missing is installed by
# scripts/setup.sh when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
our_runs=${1:-30}
peer_runs=${2:-3}

bash scripts/setup.sh enscript paps a2ps ghostscript cups-filters libreoffice-writer-nogui >&2

tool=$(pwd)/build/quorvel-txt2pdf
[[ -x $tool ]] || bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_text.py "$work/short.txt" 100
python3 bench/make_text.py "$work/long.txt" 1600
results=$work/results  # lines: text command seconds peak-KB pages

# quorvel-txt2pdf and cp: hyperfine without a shell (-N), each run starting from no output.
for text in short long; do
  for ((round = 0; round * 10 < our_runs; round++)); do
    hyperfine -N --style none --warmup 3 --runs 10 --export-json "$work/$text-$round.json" \
      --prepare "rm -f $work/out.txt" --command-name cp "cp $work/$text.txt $work/out.txt" \
      --prepare "rm -f $work/out.pdf" --command-name quorvel-txt2pdf "$tool -q -o $work/out.pdf $work/$text.txt" \
      >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
  done
  for command in cp quorvel-txt2pdf; do
    if [[ $command == cp ]]; then run=(cp "$work/$text.txt" "$work/out.txt"); else run=("$tool" -q -o "$work/out.pdf" "$work/$text.txt"); fi
    peak=0
    for _ in 1 2 3; do
      kb=$(/usr/bin/time -f %M "${run[@]}" 2>&1 >/dev/null)
      ((kb > peak)) && peak=$kb
    done
    pages=-
    [[ $command == cp ]] || pages=$(pdfinfo "$work/out.pdf" | awk '/^Pages:/ {print $2}')
    python3 - "$work" "$text" "$command" "$peak" "$pages" >>"$results" <<'PY'
import glob, json, os, statistics, sys
work, text, command, peak, pages = sys.argv[1:]
runs = [r for path in glob.glob(os.path.join(work, text + "-*.json"))
        for r in json.load(open(path))["results"] if r["command"] == command]
times = [t for r in runs for t in r["times"]]
cpu = [r["user"] + r["system"] for r in runs]  # hyperfine gives the mean of each round of ten
print(text, command, statistics.median(times), peak, pages, len(times), statistics.median(cpu))
PY
  done
done

# The other converters, timed by the clock. A peer is one program, or two
# programs in one of two forms: a pipe (both run at the same time, so peak
# memory is the sum of the two) or a temporary PostScript file (one after the
# other, so it is the larger of the two). ps2pdf hands over to gs, which
# /usr/bin/time follows. Ghostscript is several times slower reading a pipe
# than a file, so the pipe is the slower form of the same two programs.
measure() {  # KB-FILE COMMAND...: runs COMMAND under /usr/bin/time
  /usr/bin/time -f '%M %U %S' -o "$1" "${@:2}"
}
kb() { tail -n 1 "$1" | cut -d' ' -f1; }
cpu() { tail -n 1 "$1" | awk '{printf "%d", ($2 + $3) * 1000000}'; }  # microseconds
peer() {  # TEXT NAME RUNS FORM PROGRAM...   FORM: single, pipe or file
  local text=$1 name=$2 runs=$3 form=$4
  shift 4
  local times=() cputimes=() peak=0 start end used i input=$work/$text.txt out=$work/peer.pdf
  for ((i = 0; i < runs; i++)); do
    rm -f "$out" "$work/peer.ps"
    start=$(date +%s%N)
    case $form in
      single)
        measure "$work/first.kb" "$@" "$input" >"$out"
        used=$(kb "$work/first.kb")
        cputimes+=("$(cpu "$work/first.kb")") ;;
      pipe)
        measure "$work/first.kb" "$@" "$input" | measure "$work/second.kb" ps2pdf - "$out"
        used=$(($(kb "$work/first.kb") + $(kb "$work/second.kb")))
        cputimes+=("$(($(cpu "$work/first.kb") + $(cpu "$work/second.kb")))") ;;
      file)
        measure "$work/first.kb" "$@" "$input" >"$work/peer.ps"
        measure "$work/second.kb" ps2pdf "$work/peer.ps" "$out"
        used=$(kb "$work/first.kb")
        (($(kb "$work/second.kb") > used)) && used=$(kb "$work/second.kb")
        cputimes+=("$(($(cpu "$work/first.kb") + $(cpu "$work/second.kb")))") ;;
    esac
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000))")
    ((used > peak)) && peak=$used
  done
  local pages median cpumedian
  pages=$(pdfinfo "$out" | awk '/^Pages:/ {print $2}')
  median=$(printf '%s\n' "${times[@]}" | python3 -c 'import statistics, sys; print(statistics.median(int(l) for l in sys.stdin) / 1e6)')
  cpumedian=$(printf '%s\n' "${cputimes[@]}" | python3 -c 'import statistics, sys; print(statistics.median(int(l) for l in sys.stdin) / 1e6)')
  echo "$text $name $median $peak $pages $runs $cpumedian" >>"$results"
}

# CUPS's filter, run by hand as the scheduler runs it: job, user, title,
# copies, options, file; the PDF on standard output. Without CHARSET it takes
# the text as ASCII in Courier; CHARSET=utf-8 reads UTF-8 and embeds its fonts.
texttopdf=/usr/lib/cups/filter/texttopdf
cups_options="media=Letter cpi=12 lpi=7"

# LibreOffice writes $work/office/NAME.pdf; its profile is made by a first,
# untimed run, so every timed run starts it the same way.
office() {
  soffice --headless --norestore "-env:UserInstallation=file://$work/office-profile" \
    --convert-to pdf --outdir "$work/office" "$1" >/dev/null 2>&1
  cat "$work/office/$(basename "${1%.*}").pdf"
}
export -f office
export work
office "$work/short.txt" >/dev/null

for text in short long; do
  peer "$text" texttopdf "$peer_runs" single "$texttopdf" 1 bench bench 1 "$cups_options"
  peer "$text" texttopdf-utf-8 "$peer_runs" single env CHARSET=utf-8 "$texttopdf" 1 bench bench 1 "$cups_options"
  peer "$text" enscript+ps2pdf "$peer_runs" pipe enscript -q -B -M Letter -f Times-Roman10 -p -
  peer "$text" enscript,ps2pdf "$peer_runs" file enscript -q -B -M Letter -f Times-Roman10 -p -
  peer "$text" a2ps+ps2pdf "$peer_runs" pipe a2ps -q -1 -B --portrait --borders=no --medium=Letter --font-size=10 -o -
  peer "$text" a2ps,ps2pdf "$peer_runs" file a2ps -q -1 -B --portrait --borders=no --medium=Letter --font-size=10 -o -
  # paps draws every character as an outline; Ghostscript needs about nine
  # minutes for the long text's, so it is measured there only on request.
  if [[ $text == short ]]; then
    peer "$text" paps+ps2pdf "$peer_runs" pipe paps --paper=letter "--font=Serif 10"
  elif [[ -n ${PAPS_LONG:-} ]]; then
    peer "$text" paps+ps2pdf 1 pipe paps --paper=letter "--font=Serif 10"
  fi
  peer "$text" libreoffice "$peer_runs" single bash -c 'office "$1"' office
done

echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //');" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
python3 - "$results" "$work" <<'PY'
import os, sys
rows = [line.split() for line in open(sys.argv[1])]
work = sys.argv[2]
labels = {"short": "100 pages", "long": "1,600 pages"}
ours = {}
names = {"texttopdf-utf-8": "CHARSET=utf-8 texttopdf", "libreoffice": "soffice --convert-to pdf"}
print("| text | command | runs | median time | median CPU time | peak memory | pages | time / cp | fastest other / time | its CPU / our CPU |")
print("|---|---|---|---|---|---|---|---|---|---|")
for text in ("short", "long"):
    mine = [r for r in rows if r[0] == text]
    cp = next(float(r[2]) for r in mine if r[1] == "cp")
    others = [float(r[2]) for r in mine if r[1] not in ("cp", "quorvel-txt2pdf")]
    fastest = min(others)
    ourcpu = next(float(r[6]) for r in mine if r[1] == "quorvel-txt2pdf")
    size = os.path.getsize(os.path.join(work, text + ".txt")) / 1e6
    def duration(t):
        return f"{t * 1000:.1f} ms" if t < 1 else f"{t:.2f} s"
    for _, command, seconds, peak, pages, runs, cputime in mine:
        t = float(seconds)
        shown = duration(t)
        # NAME+NAME is a pipe (escaped for the table), NAME,NAME a temporary file between the two.
        if command in names:
            shown_command = names[command]
        elif "," in command:
            first, second = command.split(",")
            shown_command = f"{first} > tmp.ps; {second} tmp.ps"
        else:
            shown_command = command.replace("+", " \\| ")
        print(f"| {labels[text]} ({size:.1f} MB) | `{shown_command}` | {runs} | {shown} | {duration(float(cputime))} "
              f"| {int(peak) / 1024:.1f} MB | {pages} | {t / cp:.1f} | {fastest / t:.1f} | {float(cputime) / ourcpu:.1f} |")
        if command == "quorvel-txt2pdf":
            ours[text] = (t, int(peak), cp, fastest)
t, peak, cp, fastest = ours["long"]
print()
print("targets on the 1,600-page text:")
print(f"  at most 3 times cp:                      {t / cp:6.1f}  {'met' if t / cp <= 3 else 'missed'}")
print(f"  at least 100 times faster than the others: {fastest / t:6.0f}  {'met' if fastest / t >= 100 else 'missed'}")
print(f"  peak memory under 10 MB:                 {peak / 1024:6.1f} MB  {'met' if peak < 10 * 1024 else 'missed'}")
PY
