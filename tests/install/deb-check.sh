#!/usr/bin/env bash
# Makes the Debian package from the build, checks it with lintian (no error or warning; in a
# build with Debian's flags no hardening tag either), unpacks it into a scratch root with
# `dpkg -x` and checks its fields and its files.
# Usage: deb-check.sh BUILD-DIR ENGINE-DIR SOURCE-DIR DEBIAN-FLAGS(0|1) JEMALLOC(0|1)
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
# Dependencies come from the binaries: the C library and Qt's widgets at least, and the
# allocator in a build without sanitizers.
depends=$(dpkg-deb -f "$deb" Depends)
libraries=(libc6 libqt6widgets6)
[ "$5" = 1 ] && libraries+=(libjemalloc2)
for library in "${libraries[@]}"; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || { echo "Depends lacks $library: $depends"; exit 1; }
done

[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] || { echo "Recommends is not qt6-wayland"; exit 1; }
# The engine is private: nothing for ldconfig to do, so no maintainer scripts.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort | tr '\n' ' ')
[ "$control" = "./control ./md5sums " ] || { echo "the control archive holds: $control"; exit 1; }

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  { echo "lintian finds errors or warnings:"; cat "$work/lintian.log"; exit 1; }
if [ "$4" = 1 ]; then
  lintian --display-info --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro \
    "$deb" >"$work/hardening.log" 2>&1
  if grep -q ': hardening-' "$work/hardening.log"; then
    echo "the binaries lack hardening:"; cat "$work/hardening.log"; exit 1
  fi
fi

dpkg -x "$deb" "$work/root"
if [ "$4" = 1 ]; then
  for binary in bin/Orbisk bin/orbisk-unzip "$2/libunzip32.so.1.0.0.0"; do
    symbols=$(readelf -W --dyn-syms "$work/root/usr/$binary")
    grep -q __stack_chk_fail <<<"$symbols" ||
      { echo "$binary is built without the stack protector"; exit 1; }
  done
fi
"$here/check-installed-tree.sh" "$work/root/usr" "$2" "$3"
