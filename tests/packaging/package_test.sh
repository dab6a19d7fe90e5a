#!/usr/bin/env bash
# The Debian package: built by scripts/package.sh, named
# quorvel-pdf_<version>_<arch>.deb, installed by dpkg into an empty root, where
# both programs convert a text (quorvel-pdf without a display) and the desktop
# entry, the AppStream metadata and the manual pages are sound; lintian finds
# no error. It is built with Debian's flags, and reproducibly.
# Usage: package_test.sh SOURCE-DIR BUILD-DIR VERSION
set -euo pipefail
source_dir=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*"; exit 1; }

# A fixed date, as a distribution's build gives it: every date in the package follows it.
export SOURCE_DATE_EPOCH=1765584000
deb=$(bash "$source_dir/scripts/package.sh" "$build" "$work/out")
[[ $(basename "$deb") == "quorvel-pdf_${version}_$(dpkg --print-architecture).deb" ]] || fail "named $(basename "$deb")"
# Packed again from the same build, the package is the same to the byte.
again=$(bash "$source_dir/scripts/package.sh" "$build" "$work/again")
cmp -s "$deb" "$again" || fail "two package builds differ"
dates=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time -f - | awk '{print $4 " " $5}' | sort -u)
[[ $dates == "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" ]] ||
  fail "the files' dates are not SOURCE_DATE_EPOCH: $dates"

# Run-time dependencies come from dpkg-shlibdeps, plus the window's font; the
# C++ runtime is the system's, so its updates reach the programs.
depends=$(dpkg-deb -f "$deb" Depends)
for need in fonts-liberation2 libc6 libqt6widgets6 libstdc++6; do
  [[ ", $depends," == *", $need"[\ ,]* ]] || fail "Depends lacks $need: $depends"
done
[[ -n $(dpkg-deb -f "$deb" Homepage) ]] || fail "no Homepage field"

# An empty root of its own: dpkg checks dependencies against it, so they are
# waived here; the host provides the libraries the programs load.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
for file in usr/bin/quorvel-pdf usr/bin/quorvel-txt2pdf usr/share/applications/quorvel-pdf.desktop \
  usr/share/icons/hicolor/32x32/apps/quorvel-pdf.png usr/share/metainfo/org.quorvel.PdfConverter.metainfo.xml \
  usr/share/man/man1/quorvel-txt2pdf.1.gz usr/share/man/man1/quorvel-pdf.1.gz \
  usr/share/bash-completion/completions/quorvel-txt2pdf usr/share/bash-completion/completions/quorvel-pdf \
  usr/share/doc/quorvel-pdf/copyright usr/share/doc/quorvel-pdf/changelog.gz; do
  [[ -f $root/$file ]] || fail "$file is not installed"
done
dpkg --root="$root" -s quorvel-pdf | grep -q '^Status: install ok installed' || fail "dpkg does not list it as installed"

# Both installed programs.
[[ $("$root/usr/bin/quorvel-txt2pdf" --version) == "quorvel-txt2pdf (Quorvel PDF Converter) $version" ]] ||
  fail "quorvel-txt2pdf --version: $("$root/usr/bin/quorvel-txt2pdf" --version)"
cd "$work"
printf 'Installed from the package.\n' >notes.txt
"$root/usr/bin/quorvel-txt2pdf" -q -o cli.pdf notes.txt
[[ $(head -c 8 cli.pdf) == "%PDF-1.2" ]] || fail "quorvel-txt2pdf wrote no PDF"
# Characters outside Windows-1252 take the installed module's fallback fonts.
printf 'Привет, мир\n' >world.txt
"$root/usr/bin/quorvel-txt2pdf" -q -o world.pdf world.txt || fail "quorvel-txt2pdf world.txt failed"
pdftotext world.pdf - | grep -q 'Привет, мир' || fail "the fallback fonts' text does not come back"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/quorvel-pdf" notes.txt || fail "quorvel-pdf notes.txt failed"
[[ $(head -c 8 notes.pdf) == "%PDF-1.2" ]] || fail "quorvel-pdf wrote no PDF"
pdftotext notes.pdf - | grep -q 'Installed from the package.' || fail "quorvel-pdf's PDF lacks the text"

# Built with Debian's hardening flags: stack protector, fortified functions,
# immediate binding, position-independent; and no path of the build in them.
for program in quorvel-txt2pdf quorvel-pdf; do
  binary=$root/usr/bin/$program
  readelf -d "$binary" | grep -q 'NEEDED.*libstdc++' || fail "$program carries its own C++ runtime"
  readelf -d "$binary" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "$program is not bound at start and position-independent"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program is built without the stack protector"
  grep -qE '__[a-z0-9_]+_chk@' <<<"$symbols" || fail "$program is built without fortified functions"
done
if grep -rlF "$source_dir" "$root/usr"; then fail "installed files hold the source folder's path"; fi

# The desktop entry hands the window the file it is opened with, for plain text.
entry=$root/usr/share/applications/quorvel-pdf.desktop
grep -qx 'Exec=quorvel-pdf %f' "$entry" || fail "the desktop entry does not pass the file"
grep -qx 'MimeType=text/plain;' "$entry" || fail "the desktop entry claims no plain text"
desktop-file-validate "$root/usr/share/applications/quorvel-pdf.desktop" | grep -v ': hint: ' && fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quorvel.PdfConverter.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/quorvel-txt2pdf.1.gz" 2>/dev/null | grep -q -- '--font' ||
  fail "the installed manual page does not render"
bash -c "source '$root/usr/share/bash-completion/completions/quorvel-txt2pdf' && complete -p quorvel-txt2pdf" >/dev/null ||
  fail "the installed completion does not register"

# lintian: no error; its warnings are shown (the README lists them).
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports an error"; }
grep -v 'running with root privileges' "$work/lintian.log" || true
echo "package: $(basename "$deb") installs and runs; lintian: $(grep -c '^W:' "$work/lintian.log" || true) warnings"
