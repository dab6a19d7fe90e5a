#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test, fuzz and benchmark
# Quorvel PDF Converter. Run as root; packages already present are skipped.
# Packages named as arguments are installed too (bench/peers.sh names the
# converters it compares with).
set -euo pipefail

packages=(
  build-essential   # g++ and make
  cmake
  ninja-build
  pkg-config
  libgtest-dev      # GoogleTest, through CMake's FindGTest
  libcli11-dev      # command-line parsing of quorvel-txt2pdf
  libdeflate-dev    # page text compressed (--compress)
  qt6-base-dev      # the window (Qt 6 Widgets) and its tests (Qt Test, offscreen platform)
  fonts-liberation2 # a face with the classic dialog font's widths, so the layout fits
  libfontconfig-dev # fallback fonts for characters outside Windows-1252 are found with fontconfig,
  fontconfig        # (fc-cache: a test indexes a font folder of its own)
  libharfbuzz-dev   # shaped and subset with HarfBuzz (harfbuzz-subset),
  libfribidi-dev    # right-to-left text ordered with FriBidi,
  libutf8proc-dev   # clusters kept whole and marks composed with utf8proc,
  zlib1g-dev        # and the subsets compressed
  libsource-highlight-dev  # --highlight: GNU source-highlight's library, in the module quorvel-highlight.so
  enscript          # code printers the README's table and the highlighting benchmark compare with
  a2ps
  fonts-dejavu-core # fallback faces the tests read back: Latin, Greek, Cyrillic, Hebrew, Arabic, symbols,
  fonts-noto-core   # many scripts (Devanagari, Hebrew, Arabic, ...)
  fonts-noto-cjk    # and Chinese and Japanese
  fonts-symbola     # emoji in outlines, which can be embedded (Noto Color Emoji has bitmaps only)
  fonts-urw-base35  # the standard fonts' metric-compatible faces, embedded in archival documents (--pdfa)
  libgs-common      # Ghostscript's sRGB profile, the archival documents' output intent
  qpdf              # structure checks of the written documents in the tests
  poppler-utils     # pdftotext and pdfinfo in the tests, pdftoppm for a look
  mupdf-tools       # mutool draw renders every page in the reader tests
  ghostscript       # gs renders every page in the reader tests
  python3           # benchmark input and report
  hyperfine         # benchmark timing (bench/run.sh)
  clang-14          # the fuzz target (scripts/fuzz.sh)
  libclang-rt-14-dev  # libFuzzer and the address and undefined-behaviour runtimes, only recommended by clang-14
  llvm-14           # llvm-symbolizer: function names and lines in a fuzz finding's report
  time              # peak memory in the benchmark and the long-line test
  strace            # slows a run's writes to interrupt it part-way; counts what the long-line test reads
  help2man          # the manual page of quorvel-txt2pdf, from its --help
  dpkg-dev          # dpkg-shlibdeps: the Debian package's run-time dependencies (cpack -G DEB); dpkg-buildflags: its flags
  lintian           # checks the Debian package in the tests
  desktop-file-utils  # desktop-file-validate in the package test
  appstream         # appstreamcli validate: the AppStream metadata in the package test
  appstream-compose # appstreamcli compose: the installed tree as a software centre reads it
  librsvg2-bin      # rsvg-convert draws the icon's sizes from its outline drawing
  debootstrap       # a minimal Debian root for the clean-root check (tests/packaging/clean_root.sh)
  man-db            # man renders the manual pages in the tests
  bash-completion   # where the completion is installed and found
  xvfb              # pictures of the window (scripts/screenshot.sh): a virtual screen,
  openbox           # a window manager for the title bar,
  xdotool           # keys pressed in the window,
  x11-utils         # xdpyinfo and xwininfo to wait for the screen and the window,
  imagemagick       # and import to take the picture
  python3-pyatspi   # what a screen reader is told: the window's accessibility tree, read under Xvfb
  dbus-x11          # (a session bus for the accessibility bus)
  "$@"
)
# pdf.js in the text-layer test runs under Node and is installed by npm. A
# machine may have both from elsewhere (NodeSource's nodejs bundles npm and
# conflicts with Debian's), so Debian's are only asked for when they are missing.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Someone else's install may hold the package lock for a while.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# pdf.js for the text-layer test, at the version its lock file names. The test
# leaves pdf.js out, saying why, when this cannot be done.
pdfjs="$(cd "$(dirname "$0")/.." && pwd)/tests/pdfjs"
if [[ ! -f $pdfjs/node_modules/pdfjs-dist/package.json ]]; then
  if command -v npm >/dev/null; then
    npm ci --prefix "$pdfjs" --no-audit --no-fund --omit=optional --loglevel=error ||
      echo "setup: pdf.js could not be installed; the text-layer test will leave it out" >&2
  else
    echo "setup: npm is missing; the text-layer test will leave pdf.js out" >&2
  fi
fi
