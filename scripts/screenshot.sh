#!/usr/bin/env bash
# Runs the window on a virtual screen (Xvfb) with a window manager (openbox)
# and saves a picture of it.
# Usage: scripts/screenshot.sh [--scale N] [PNG]             the window (default docs/window.png)
#        scripts/screenshot.sh [--scale N] --message [PNG]   the box Produce PDF shows without
#                                                            file names, with its title bar
#                                                            (default docs/message-box.png)
#        scripts/screenshot.sh [--scale N] --failure [PNG]   the box a failed conversion shows
#                                                            (an input that does not exist)
#                                                            (default docs/error-box.png)
# --scale N draws everything N times as large (QT_SCALE_FACTOR), as on a
# high-density screen.
set -euo pipefail
cd "$(dirname "$0")/.."
message=false
failure=false
scale=1
if [[ ${1:-} == --scale ]]; then
  scale=${2:?--scale needs a factor}
  shift 2
fi
if [[ ${1:-} == --message ]]; then
  message=true
  shift
elif [[ ${1:-} == --failure ]]; then
  message=true
  failure=true
  shift
fi
if $failure; then out=${1:-docs/error-box.png}
elif $message; then out=${1:-docs/message-box.png}
else out=${1:-docs/window.png}; fi

needed=(xvfb x11-utils imagemagick openbox xdotool fonts-liberation2)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "screenshot: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[[ -x build/quorvel-pdf ]] || bash scripts/build.sh

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 "$((800 * scale))x$((600 * scale))x24" -nolisten tcp &
xvfb=$!
app=
trap 'kill $app "$wm" "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display openbox >/dev/null 2>&1 &  # a window manager draws the title bar
wm=$!
sleep 0.5

waitfor() {
  for _ in $(seq 50); do xwininfo -display "$display" -name "$1" >/dev/null 2>&1 && return; sleep 0.1; done
  echo "screenshot: no window named '$1'" >&2
  exit 1
}

DISPLAY=$display QT_SCALE_FACTOR=$scale ./build/quorvel-pdf &
app=$!
version=$(sed -n 's/^project(.* VERSION \([0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
title="Quorvel PDF Converter v$version"
waitfor "$title"
if $message; then
  sleep 0.5
  if $failure; then
    # An input that is not there: five Tabs lead from Author Name to Input File.
    DISPLAY=$display xdotool search --name "^$title\$" windowactivate --sync \
      key Tab Tab Tab Tab Tab type "/tmp/no such notes.txt"
    DISPLAY=$display xdotool key Tab Tab type "/tmp/notes.pdf"
    DISPLAY=$display xdotool key Return
  else
    # Enter with both file names empty: the box asks for them.
    DISPLAY=$display xdotool search --name "^$title\$" windowactivate --sync key Return
  fi
  title="Quorvel PDF Converter"
  waitfor "$title"
fi
sleep 1  # let it paint
mkdir -p "$(dirname "$out")"
import -display "$display" -frame -window "$title" "$out"
echo "screenshot: $out"
