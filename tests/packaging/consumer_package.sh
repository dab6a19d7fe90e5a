#!/usr/bin/env bash
# A program built against the installed library, packaged as a distribution
# would package it: examples/convert, built with Debian's flags against the
# libquorvel-dev installed under ROOT, installed stripped, named
# quorvel-example, with its dependencies from dpkg-shlibdeps. It carries no
# runpath (the engine finds the module from where it is), and lintian finds
# neither an error nor a warning in its package.
# Usage: consumer_package.sh SOURCE-DIR ROOT WORK-DIR
set -euo pipefail
umask 022
source_dir=$1 root=$2 work=$3
fail() { echo "consumer package: $*"; exit 1; }
name=quorvel-example
version=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' libquorvel-dev)
arch=$(dpkg --print-architecture)
rm -rf "$work"
mkdir -p "$work"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$source_dir/examples" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$work/build" >/dev/null
stage=$work/stage
DESTDIR=$stage cmake --install "$work/build" --strip >/dev/null
mv "$stage/usr/bin/convert" "$stage/usr/bin/$name"
if readelf -d "$stage/usr/bin/$name" | grep -qE 'RUNPATH|RPATH'; then
  fail "the program carries a runpath: $(readelf -d "$stage/usr/bin/$name" | grep -E 'R(UN)?PATH')"
fi

doc=$stage/usr/share/doc/$name
mkdir -p "$doc" "$stage/usr/share/man/man1" "$stage/DEBIAN"
cp "$source_dir/packaging/copyright" "$doc/copyright"
cat >"$work/changelog" <<EOF
$name ($version) unstable; urgency=medium

  * A program built against libquorvel-dev, for the package test.

 -- Quorvel <dev@quorvel.invalid>  $(date -u -R -d @"${SOURCE_DATE_EPOCH:-0}")
EOF
gzip -9 -n -c "$work/changelog" >"$doc/changelog.gz"
cat >"$work/$name.1" <<EOF
.TH QUORVEL\\-EXAMPLE 1 "" "$version" "User Commands"
.SH NAME
quorvel\\-example \\- convert a text file into a PDF document in Courier
.SH SYNOPSIS
.B quorvel\\-example
.I TEXT PDF
.SH DESCRIPTION
Converts
.I TEXT
into
.I PDF
with the Quorvel library, in Courier.
EOF
gzip -9 -n -c "$work/$name.1" >"$stage/usr/share/man/man1/$name.1.gz"

# dpkg-shlibdeps reads the source package's control file for the package's name.
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e"$stage/usr/bin/$name" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || fail "dpkg-shlibdeps found no dependencies"
cat >"$stage/DEBIAN/control" <<EOF
Package: $name
Version: $version
Architecture: $arch
Maintainer: Quorvel <dev@quorvel.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends, quorvel-txt2pdf (= $version)
Section: text
Priority: optional
Homepage: https://quorvel.invalid/pdf-converter
Description: converts a text file into a PDF document in Courier
 A program built against libquorvel-dev: it converts one text file into a
 PDF document with the library, and finds the module for characters outside
 Windows-1252 where the quorvel-txt2pdf package installs it.
EOF
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
deb=$work/${name}_${version}_$arch.deb
dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
lintian --fail-on error,warning "$deb" || fail "lintian reports an error or a warning on $name"
echo "consumer package: $name has no runpath; lintian finds nothing"
