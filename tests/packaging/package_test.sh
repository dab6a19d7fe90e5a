#!/usr/bin/env bash
# The Debian packages, built by scripts/package.sh: quorvel-txt2pdf (the tool
# and the module, no Qt), quorvel-pdf (the window, on top of it) and
# libquorvel-dev (the library), each named <name>_<version>_<arch>.deb, built
# with Debian's flags and reproducibly, installed by dpkg into an empty root,
# where both programs convert a text (quorvel-pdf without a display) and the
# desktop entry, the icons, the AppStream metadata (validated, and composed
# into a catalog when appstreamcli compose is installed) and the manual pages
# are sound; lintian finds no error or warning, nor on a package of a program
# built against the installed library. A builder's umask of 002 changes none
# of the modes, and the archive carries no debug sections.
# Usage: package_test.sh SOURCE-DIR BUILD-DIR VERSION
set -euo pipefail
source_dir=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*"; exit 1; }
arch=$(dpkg --print-architecture)
names=(quorvel-txt2pdf quorvel-pdf libquorvel-dev)

# A fixed date, as a distribution's build gives it: every date in the packages
# follows it. A group-writable umask, as many desktops set, reaches no mode.
export SOURCE_DATE_EPOCH=1765584000
(umask 002 && bash "$source_dir/scripts/package.sh" "$build" "$work/out") >"$work/made"
expected=$(for name in "${names[@]}"; do echo "$work/out/${name}_${version}_$arch.deb"; done | sort)
[[ $(sort "$work/made") == "$expected" ]] || fail "made $(cat "$work/made"), not $expected"
# Packed again from the same build, each package is the same to the byte.
bash "$source_dir/scripts/package.sh" "$build" "$work/again" >/dev/null
debs=()
for name in "${names[@]}"; do
  deb=$work/out/${name}_${version}_$arch.deb
  debs+=("$deb")
  cmp -s "$deb" "$work/again/$(basename "$deb")" || fail "two builds of $name differ"
  dates=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time -f - | awk '{print $4 " " $5}' | sort -u)
  [[ $dates == "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" ]] ||
    fail "the dates of $name's files are not SOURCE_DATE_EPOCH: $dates"
  [[ -n $(dpkg-deb -f "$deb" Homepage) ]] || fail "$name has no Homepage field"
  writable=$(dpkg-deb -c "$deb" | awk '$1 !~ /^l/ && ($1 ~ /^.....w/ || $1 ~ /^........w/)')
  [[ -z $writable ]] || fail "$name holds files or folders that its group or others may write: $writable"
done
tool=${debs[0]} window=${debs[1]} devel=${debs[2]}

# Run-time dependencies come from dpkg-shlibdeps; the C++ runtime is the
# system's, so its updates reach the programs. A headless user's tool pulls in
# no Qt; the window sits on the tool of the same version and its font.
needs() {  # DEB FIELD PACKAGE...
  local deb=$1 field=$2 value
  value=$(dpkg-deb -f "$deb" "$field")
  shift 2
  for need in "$@"; do
    [[ ", $value," == *", $need"[\ ,]* ]] || fail "$(basename "$deb") $field lacks $need: $value"
  done
}
needs "$tool" Depends libc6 libstdc++6 libharfbuzz0b libfontconfig1 libdeflate0 libutf8proc2
[[ $(dpkg-deb -f "$tool" Depends) != *qt* ]] || fail "quorvel-txt2pdf depends on Qt: $(dpkg-deb -f "$tool" Depends)"
# Noto by itself, not one of a choice that fontconfig's DejaVu already meets.
needs "$tool" Recommends fonts-noto-core fonts-symbola
[[ $(dpkg-deb -f "$tool" Recommends) != *"|"* ]] || fail "quorvel-txt2pdf recommends a choice: $(dpkg-deb -f "$tool" Recommends)"
needs "$tool" Suggests fonts-noto-cjk
needs "$window" Depends "quorvel-txt2pdf (= $version)" fonts-liberation2 libqt6widgets6 libstdc++6
needs "$devel" Depends "quorvel-txt2pdf (= $version)" libdeflate-dev
[[ $(dpkg-deb -f "$devel" Section) == libdevel ]] || fail "libquorvel-dev is not in libdevel"

# An empty root of its own: dpkg checks dependencies against it, so they are
# waived here; the host provides the libraries the programs load.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root -i "${debs[@]}" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
holds() {  # PACKAGE FILE...: the files (extended regular expressions), installed from that package
  local package=$1 list path
  shift
  list=$(dpkg --root="$root" -L "$package")
  for file in "$@"; do
    path=$(grep -xE "/$file" <<<"$list" | head -n 1)
    [[ -n $path ]] || fail "$package does not hold $file"
    [[ -f $root$path ]] || fail "$path is not installed"
  done
}
holds quorvel-txt2pdf usr/bin/quorvel-txt2pdf 'usr/lib/([^/]+/)?quorvel/modules/quorvel-world\.so' \
  usr/share/man/man1/quorvel-txt2pdf.1.gz usr/share/bash-completion/completions/quorvel-txt2pdf \
  usr/share/doc/quorvel-txt2pdf/copyright usr/share/doc/quorvel-txt2pdf/changelog.gz
holds quorvel-pdf usr/bin/quorvel-pdf usr/share/applications/quorvel-pdf.desktop \
  usr/share/icons/hicolor/32x32/apps/quorvel-pdf.png usr/share/icons/hicolor/64x64/apps/quorvel-pdf.png \
  usr/share/icons/hicolor/128x128/apps/quorvel-pdf.png usr/share/icons/hicolor/scalable/apps/quorvel-pdf.svg \
  usr/share/metainfo/org.quorvel.PdfConverter.metainfo.xml \
  usr/share/man/man1/quorvel-pdf.1.gz usr/share/bash-completion/completions/quorvel-pdf \
  usr/share/doc/quorvel-pdf/copyright usr/share/doc/quorvel-pdf/changelog.gz
holds libquorvel-dev 'usr/lib/([^/]+/)?libquorvel\.a' usr/include/quorvel/converter.h \
  'usr/lib/([^/]+/)?pkgconfig/quorvel\.pc' 'usr/lib/([^/]+/)?cmake/Quorvel/QuorvelConfig\.cmake' \
  usr/share/doc/libquorvel-dev/copyright
for name in "${names[@]}"; do
  dpkg --root="$root" -s "$name" | grep -q '^Status: install ok installed' || fail "dpkg does not list $name as installed"
done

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
# Not even a hint: one main category.
validation=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $validation"
[[ -z $validation ]] || fail "desktop-file-validate: $validation"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quorvel.PdfConverter.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
# The installed tree as a software centre's catalog is made from it: the
# metainfo, the desktop entry and the icons found together, with no hint
# (the screenshot lies on the homepage, which is not fetched).
for size in 64 128; do
  # A PNG's width and height are the two numbers after its 16-byte start.
  drawn=$(od -An -tu1 -j16 -N8 "$root/usr/share/icons/hicolor/${size}x$size/apps/quorvel-pdf.png" |
    awk '{print ($3 * 256 + $4) "x" ($7 * 256 + $8)}')
  [[ $drawn == "${size}x$size" ]] || fail "the ${size}-pixel icon is $drawn pixels"
done
metainfo=$root/usr/share/metainfo/org.quorvel.PdfConverter.metainfo.xml
for part in '<url type="homepage">' '<screenshot type="default">' "<release version=\"$version\" date=\"[0-9]{4}-"; do
  grep -qE "$part" "$metainfo" || fail "the AppStream metadata lacks $part"
done
if appstreamcli compose --help >/dev/null 2>&1; then
  appstreamcli compose --no-net --print-report=full --origin quorvel --result-root="$work/catalog" --prefix=/usr \
    "$root" >"$work/compose.log" 2>&1 || { cat "$work/compose.log"; fail "appstreamcli compose"; }
  ! grep -qE '^ +[EWI]: ' "$work/compose.log" || { cat "$work/compose.log"; fail "appstreamcli compose has hints"; }
  for size in 64x64 128x128; do
    [[ -f $work/catalog/usr/share/swcatalog/icons/quorvel/$size/org.quorvel.PdfConverter.png ]] ||
      fail "the catalog has no $size icon"
  done
  zcat "$work/catalog/usr/share/swcatalog/xml/quorvel.xml.gz" | grep -q '<release type="stable" version="'"$version"'"' ||
    fail "the catalog lacks the release $version"
else
  echo "package: appstreamcli compose is not installed (appstream-compose); the catalog is not made"
fi
LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/quorvel-txt2pdf.1.gz" 2>/dev/null | grep -q -- '--font' ||
  fail "the installed manual page does not render"
bash -c "source '$root/usr/share/bash-completion/completions/quorvel-txt2pdf' && complete -p quorvel-txt2pdf" >/dev/null ||
  fail "the installed completion does not register"

# The library as shipped: its debug sections stripped (a program linking it
# still links), and quorvel.pc gives no runpath.
archive=$(find "$root/usr/lib" -name libquorvel.a)
# Whole listings into variables: grep -q would end a pipe early, which pipefail counts as a failure.
sections=$(objdump -h "$archive")
if grep -q '\.debug_' <<<"$sections"; then fail "libquorvel.a keeps its debug sections"; fi
symbols=$(nm -C --defined-only "$archive")
grep -q 'quorvel::convertFile' <<<"$symbols" || fail "libquorvel.a lost its symbols"
pc=$(find "$root/usr/lib" -name quorvel.pc)
if grep -q 'rpath' "$pc"; then fail "quorvel.pc gives a runpath: $(grep rpath "$pc")"; fi
bash "$source_dir/tests/packaging/consumer_package.sh" "$source_dir" "$root" "$work/consumer" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "a package of a program built against the library is not lintian clean"; }

# lintian: neither an error nor a warning on any of the three.
lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian reports an error or a warning"; }
echo "package: ${names[*]} install and run; lintian finds nothing"
