#!/usr/bin/env bash
# Makes the Debian package from the build, unpacks it into a scratch root with `dpkg -x` and
# checks its fields and its files.
# Usage: deb-check.sh BUILD-DIR LIBDIR SOURCE-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/orbisk_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single orbisk_*.deb made"; exit 1; }
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = orbisk ] || { echo "the package is not named orbisk"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0.0 ] || { echo "the package version is not 1.0.0.0"; exit 1; }
# Dependencies come from the binaries: the C library and Qt's widgets at least.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || { echo "Depends lacks $library: $depends"; exit 1; }
done

dpkg -x "$deb" "$work/root"
"$here/check-installed-tree.sh" "$work/root/usr" "$2" "$3"
