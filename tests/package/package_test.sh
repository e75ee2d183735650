#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks its fields and file
# list, unpacks it and runs the unpacked program with --version without a display.
# Arguments: cpack, build folder, scratch folder, version, icon sizes.
set -euo pipefail
cpack=$1 build=$2 out=$3 version=$4 sizes=$5

for tool in dpkg-deb dpkg-shlibdeps file; do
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
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
for dep in qt6-translations-l10n libqt6widgets6 libc6; do
  [[ ",$depends," =~ [,\ ]$dep[\ ,\(] ]] || fail "Depends lacks $dep"
done

# Exactly the program, its desktop entry, its AppStream data and its icons.
expected=(./usr/bin/tarnvik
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
