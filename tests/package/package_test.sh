#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a build folder, checks its fields and file
# list, unpacks it and runs the unpacked program with --version without a display.
# Where lintian is installed, the package must pass it without an error or a
# warning.
# Arguments: cpack, build folder, scratch folder, version, icon sizes.
set -euo pipefail
cpack=$1 build=$2 out=$3 version=$4 sizes=$5

for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; fail "cpack did not build the package"; }
deb=$(find "$out" -maxdepth 1 -name "tarnvik_${version}_*.deb")
[ -n "$deb" ] || { cat "$out/cpack.log"; fail "no tarnvik_${version}_*.deb in $out"; }
echo "package: $deb ($(stat -c %s "$deb") bytes)"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tarnvik ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ -n "$description" ] || fail "no Description"
# A CMake list joined into the text would show up as stray ";".
case $description in *";"*) fail "Description holds ';': $description" ;; esac
long=$(echo "$description" | awk 'length > 79' | head -n 1)
[ -z "$long" ] || fail "Description line longer than 79 characters: $long"
# The window speaks both languages, and the package says so.
case $description in *"German or English"*) ;; *) fail "Description names one language: $description" ;; esac
depends=$(field Depends)
echo "Depends: $depends"
for dep in qt6-translations-l10n libqt6widgets6 libc6; do
  [[ ",$depends," =~ [,\ ]$dep[\ ,\(] ]] || fail "Depends lacks $dep"
done

# Exactly the program, its man page, copyright and changelog, its desktop
# entry, its AppStream data and its icons.
expected=(./usr/bin/tarnvik
          ./usr/share/man/man1/tarnvik.1.gz
          ./usr/share/doc/tarnvik/copyright
          ./usr/share/doc/tarnvik/changelog.gz
          ./usr/share/applications/io.github.tarnvik.Tarnvik.desktop
          ./usr/share/metainfo/io.github.tarnvik.Tarnvik.metainfo.xml
          ./usr/share/icons/hicolor/scalable/apps/io.github.tarnvik.Tarnvik.svg)
for size in ${sizes//;/ }; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/io.github.tarnvik.Tarnvik.png")
done
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  fail "file list differs (< expected, > in the package)"
fi
echo "files: $(echo "$actual" | wc -l)"

root="$out/root"
dpkg-deb -x "$deb" "$root"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tarnvik" --version)
[ "$answer" = "Tarnvik $version" ] || fail "--version answered '$answer'"
echo "unpacked program: $answer"

# Menus and software centres find the program in German (the default) and in
# English.
entry="$root/usr/share/applications/io.github.tarnvik.Tarnvik.desktop"
for key in Name GenericName Comment Keywords; do
  grep -q "^$key=" "$entry" || fail "the desktop entry has no German $key"
  grep -q "^$key\[en\]=" "$entry" || fail "the desktop entry has no English $key"
done
grep -q '^Comment=Zeigt ' "$entry" || fail "the desktop entry's default Comment is not German"
metainfo="$root/usr/share/metainfo/io.github.tarnvik.Tarnvik.metainfo.xml"
for lang in de en; do
  grep -q "<lang[^>]*>$lang</lang>" "$metainfo" || fail "the AppStream data does not list $lang"
done
grep -q '<summary xml:lang="de">' "$metainfo" || fail "the AppStream data has no German summary"
if grep -q 'Its interface is German\.' "$metainfo"; then fail "the AppStream data names one language"; fi

# The changelog's latest entry is this version; the man page is the German
# one made from this program's --help, every option of which it names.
doc="$root/usr/share/doc/tarnvik"
gzip -dc "$doc/changelog.gz" >"$out/changelog"
logged=$(dpkg-parsechangelog -l "$out/changelog" -S Version)
[ "$logged" = "$version" ] || fail "changelog's latest entry is $logged, not $version"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$doc/copyright" || fail "copyright is not in the machine-readable format"
grep -q '^License: GPL-3+' "$doc/copyright" || fail "copyright names no GPL-3+ licence"
page=$(gzip -dc "$root/usr/share/man/man1/tarnvik.1.gz")
grep -q '^\.SH BEZEICHNUNG' <<<"$page" || fail "the man page has no German NAME section"
grep -q '^tarnvik \\- ' <<<"$page" || fail "the man page's NAME line is not 'tarnvik - ...'"
options=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tarnvik" --help |
  grep -o -- '--[a-z][a-z-]*' | sort -u)
for option in $options; do
  grep -qF -- "\-\-${option#--}" <<<"$page" || fail "the man page lacks $option"
done
echo "man page: $(wc -l <<<"$page") lines, options: ${options//$'\n'/ }"

if command -v lintian >/dev/null 2>&1; then
  # Info and pedantic tags are shown but do not fail the test.
  lintian --fail-on error,warning --display-info --pedantic "$deb" >"$out/lintian.log" 2>&1 ||
    { cat "$out/lintian.log"; fail "lintian found errors or warnings"; }
  grep -v '^running with root privileges' "$out/lintian.log" || true
  echo "lintian: no errors, no warnings"
else
  echo "lintian is not installed: the package is not checked with it"
fi
