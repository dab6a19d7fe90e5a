#!/usr/bin/env bash
# The three packages as a user of a fresh Debian 12 gets them: a minimal root
# made by debootstrap, the packages installed there by apt with their
# dependencies and recommendations from Debian's mirror. quorvel-txt2pdf alone
# pulls in no Qt, and Noto by its recommendation; with it, Cyrillic and Greek
# come out in an embedded serif face for Times-Roman (not a monospaced one)
# and Hindi in Noto, with no font missing; a program built against the
# library, with no runpath, finds the installed module; both programs run;
# and apt-get remove --purge leaves no file of ours behind.
#
# It downloads about 150 MB and takes minutes, so it runs only when asked:
# QUORVEL_CLEAN_ROOT=1, as root (debootstrap and chroot need it), with
# debootstrap installed and Debian's mirror reachable. Otherwise it says why
# and exits 77, which CTest counts as skipped.
#
# Usage: clean_root.sh SOURCE-DIR BUILD-DIR VERSION
#   QUORVEL_DEBIAN_MIRROR  the mirror (default http://deb.debian.org/debian)
#   QUORVEL_ROOT_TARBALL   a file to keep debootstrap's downloads in and take
#                          them from on the next run (debootstrap --make-tarball)
set -euo pipefail
source_dir=$1 build=$2 version=$3
skip() { echo "clean root: skipped: $*"; exit 77; }
[[ ${QUORVEL_CLEAN_ROOT:-} == 1 ]] || skip "set QUORVEL_CLEAN_ROOT=1 to build a minimal Debian root (minutes, network)"
[[ $(id -u) -eq 0 ]] || skip "needs root for debootstrap and chroot"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
mirror=${QUORVEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fail() { echo "clean root: $*"; exit 1; }
started=$SECONDS
step() { echo "clean root: $* ($((SECONDS - started)) s)"; }

work=$(mktemp -d /var/tmp/quorvel-clean-root.XXXXXX)
root=$work/root
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The packages, built as scripts/package.sh builds them, at the package
# test's date, so the two share one build.
export SOURCE_DATE_EPOCH=1765584000
bash "$source_dir/scripts/package.sh" "$build" "$work/debs" >/dev/null
arch=$(dpkg --print-architecture)
for name in quorvel-txt2pdf quorvel-pdf libquorvel-dev; do
  [[ -f $work/debs/${name}_${version}_$arch.deb ]] || fail "package.sh made no $name"
done
step "packages built"

tarball=${QUORVEL_ROOT_TARBALL:-}
if [[ -n $tarball && ! -f $tarball ]]; then
  debootstrap --variant=minbase --make-tarball="$tarball" bookworm "$work/download" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; fail "debootstrap could not fetch Debian 12 from $mirror"; }
fi
debootstrap --variant=minbase ${tarball:+--unpack-tarball="$tarball"} bookworm "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; fail "debootstrap failed"; }
step "minimal Debian 12 root made ($(du -sm "$root" | cut -f1) MB)"

cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
mount -t proc proc "$root/proc" 2>/dev/null || true
mkdir -p "$root/tmp/debs" "$root/tmp/run"
cp "$work"/debs/*.deb "$root/tmp/debs/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update failed"; }
packages_before=$(in_root dpkg-query -W -f='${Package}\n' | sort)

# The tool alone, with what it recommends, as apt installs it by default.
in_root apt-get install -y -qq "/tmp/debs/quorvel-txt2pdf_${version}_$arch.deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install quorvel-txt2pdf failed"; }
step "quorvel-txt2pdf installed with $(in_root dpkg-query -W -f='${Package}\n' | sort | comm -13 <(echo "$packages_before") - | wc -l) packages"
qt=$(in_root dpkg-query -W -f='${Package}\n' | grep -iE '^(libqt|qt6)' || true)
[[ -z $qt ]] || fail "quorvel-txt2pdf pulled in Qt: $qt"
for font in fonts-noto-core fonts-symbola; do
  in_root dpkg-query -W -f='${Status}\n' "$font" 2>/dev/null | grep -q 'install ok installed' ||
    fail "$font was not installed with quorvel-txt2pdf's recommendations"
done

# Cyrillic and Greek in Times-Roman: an embedded subset of a serif face.
printf 'Привет, мир. Καλημέρα κόσμε.\n' >"$root/tmp/run/world.txt"
in_root sh -c 'cd /tmp/run && quorvel-txt2pdf -q world.txt' || fail "quorvel-txt2pdf world.txt failed"
pdftotext "$root/tmp/run/world.pdf" - | grep -q 'Привет, мир. Καλημέρα κόσμε.' || fail "the text does not come back"
faces=$(pdffonts "$root/tmp/run/world.pdf" | awk 'NR > 2 && $1 ~ /^[A-Z][A-Z][A-Z][A-Z][A-Z][A-Z]\+/ {print $1 " embedded=" $(NF-4)}')
echo "clean root: faces for Cyrillic and Greek: $faces"
[[ -n $faces ]] || fail "no fallback face is embedded"
! grep -v 'embedded=yes' <<<"$faces" || fail "a fallback face is not embedded"
! grep -iE 'mono|courier' <<<"$faces" || fail "Times-Roman's Cyrillic and Greek took a monospaced face"
grep -qiE 'serif' <<<"$faces" && ! grep -iE 'sans' <<<"$faces" || fail "Times-Roman's Cyrillic and Greek took no serif face"
step "Cyrillic and Greek converted"

# Hindi, which DejaVu lacks: Noto draws it, and no font is missing.
printf 'नमस्ते दुनिया\n' >"$root/tmp/run/hindi.txt"
in_root sh -c 'cd /tmp/run && quorvel-txt2pdf hindi.txt' >"$work/hindi.log" 2>&1 ||
  { cat "$work/hindi.log"; fail "quorvel-txt2pdf hindi.txt failed"; }
! grep -q 'no glyph in any installed font' "$work/hindi.log" || { cat "$work/hindi.log"; fail "Hindi asks for a font to be installed"; }
pdffonts "$root/tmp/run/hindi.pdf" | grep -q 'NotoSans\|NotoSerif' || fail "Hindi is not drawn in Noto: $(pdffonts "$root/tmp/run/hindi.pdf")"
step "Hindi converted in Noto"

# A program built here against the library's package, with no runpath, finds
# the module where the tool's package installed it.
dpkg-deb -x "$work/debs/libquorvel-dev_${version}_$arch.deb" "$work/devel"
g++ -std=c++20 -O2 -o "$root/tmp/run/example" "$source_dir/examples/convert.cpp" -I"$work/devel/usr/include" \
  "$(find "$work/devel" -name libquorvel.a)" -ldl -ldeflate
! readelf -d "$root/tmp/run/example" | grep -qE 'RUNPATH|RPATH' || fail "the example carries a runpath"
in_root sh -c 'cd /tmp/run && ./example world.txt example.pdf' >"$work/example.log" 2>&1 ||
  { cat "$work/example.log"; fail "the example program failed"; }
pdftotext "$root/tmp/run/example.pdf" - | grep -q 'Привет, мир.' || fail "the example's Cyrillic does not come back"
step "a program built against the library converts Cyrillic"

# The window and the library on top; the window converts without a display.
in_root apt-get install -y -qq "/tmp/debs/quorvel-pdf_${version}_$arch.deb" "/tmp/debs/libquorvel-dev_${version}_$arch.deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install quorvel-pdf libquorvel-dev failed"; }
step "quorvel-pdf and libquorvel-dev installed"
[[ $(in_root quorvel-pdf --version) == "quorvel-pdf (Quorvel PDF Converter) $version" ]] || fail "quorvel-pdf --version"
printf 'From the window program.\n' >"$root/tmp/run/notes.txt"
in_root sh -c 'cd /tmp/run && quorvel-pdf notes.txt' || fail "quorvel-pdf notes.txt failed"
pdftotext "$root/tmp/run/notes.pdf" - | grep -q 'From the window program.' || fail "quorvel-pdf's document lacks the text"

# Removed and purged, with what was pulled in for them: nothing of ours stays.
in_root apt-get remove --purge -y -qq quorvel-pdf libquorvel-dev quorvel-txt2pdf >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove --purge failed"; }
in_root apt-get autoremove --purge -y -qq >>"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get autoremove failed"; }
left=$(in_root dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' | grep -i quorvel || true)
[[ -z $left ]] || fail "dpkg still knows: $left"
left=$(find "$root" -xdev -iname '*quorvel*' -not -path "$root/tmp/*" -not -path "$root/var/cache/apt/*" \
  -not -path "$root/var/lib/apt/lists/*" -not -path "$root/proc/*" | sed "s#^$root##")
[[ -z $left ]] || fail "files stay after the purge: $left"
[[ $(in_root dpkg-query -W -f='${Package}\n' | sort) == "$packages_before" ]] ||
  fail "packages stay after the purge: $(in_root dpkg-query -W -f='${Package}\n' | sort | comm -13 <(echo "$packages_before") - | tr '\n' ' ')"
step "removed and purged, nothing left"
