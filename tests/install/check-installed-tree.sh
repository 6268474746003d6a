#!/usr/bin/env bash
# Checks an installed tree as a Linux desktop and a terminal user meet it: exactly the expected
# files, a valid desktop entry and AppStream file, manual pages, copyright and changelog files,
# and programs that run and load the engine from its private folder.
# Usage: check-installed-tree.sh PREFIX ENGINE-DIR SOURCE-DIR (ENGINE-DIR below PREFIX)
set -euo pipefail
prefix=$1
enginedir=$2
source=$3
fail() { echo "$*"; exit 1; }

expected=$(sort <<LIST
bin/Orbisk
bin/orbisk
bin/orbisk-unzip
$enginedir/libunzip32.so.1
$enginedir/libunzip32.so.1.0.0.0
share/applications/orbisk.desktop
share/doc/orbisk/changelog.gz
share/doc/orbisk/copyright
share/icons/hicolor/256x256/apps/orbisk.png
share/icons/hicolor/48x48/apps/orbisk.png
share/icons/hicolor/scalable/apps/orbisk.svg
share/man/man1/Orbisk.1.gz
share/man/man1/orbisk-unzip.1.gz
share/man/man1/orbisk.1.gz
share/metainfo/example.quennet.Orbisk.metainfo.xml
share/orbisk/translations/orbisk_de.qm
share/orbisk/translations/orbisk_fr.qm
LIST
)
installed=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | sort)
[ "$installed" = "$expected" ] ||
  fail "installed files differ from the expected ones:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"

entry="$prefix/share/applications/orbisk.desktop"
desktop-file-validate "$entry"
for line in 'Name=Quennet Orbisk' 'Comment=Unzip multiple files' 'MimeType=application/zip;' \
  'Icon=orbisk' 'Exec=Orbisk %F' 'StartupWMClass=Orbisk'; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks: $line"
done

metainfo="$prefix/share/metainfo/example.quennet.Orbisk.metainfo.xml"
appstreamcli validate --no-net "$metainfo"
grep -qF '<launchable type="desktop-id">orbisk.desktop</launchable>' "$metainfo" ||
  fail "the AppStream file does not launch orbisk.desktop"
# A software centre fetches what the file points at: no address may lie under the names reserved
# never to resolve.
unreachable=$(grep -oE 'https?://[^/<" ]+' "$metainfo" |
  grep -E '\.(example|test|invalid|localhost)$|://(localhost|example\.(com|net|org))$' || true)
[ -z "$unreachable" ] || fail "the AppStream file points at hosts that never resolve: $unreachable"

# Each manual page carries its program's usage, options and exit status; the tool's also the
# result codes.
for page in Orbisk orbisk-unzip; do
  text=$(zcat "$prefix/share/man/man1/$page.1.gz")
  for heading in '.SH SYNOPSIS' '.SH OPTIONS' '.SS "Exit status:"' '.SH EXAMPLES' '.SH "SEE ALSO"'; do
    grep -qxF "$heading" <<<"$text" || fail "manual page $page lacks $heading"
  done
done
zcat "$prefix/share/man/man1/orbisk-unzip.1.gz" | grep -qxF '.SS "Result codes:"' ||
  fail "manual page orbisk-unzip lacks the result codes"

# The lower-case command and its manual page are the program's.
[ "$(readlink "$prefix/bin/orbisk")" = Orbisk ] || fail "bin/orbisk does not link to Orbisk"
[ "$(readlink "$prefix/share/man/man1/orbisk.1.gz")" = Orbisk.1.gz ] ||
  fail "man page orbisk does not link to Orbisk's"

# The copyright file is machine-readable; the changelog names the package.
head -n 1 "$prefix/share/doc/orbisk/copyright" |
  grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
zcat "$prefix/share/doc/orbisk/changelog.gz" | head -n 1 |
  grep -qE '^orbisk \([0-9.]+\) [a-z]+; urgency=' || fail "the changelog does not start with an entry"

# The installed programs load the engine from its private folder, not one from the build tree.
private=$(readlink -f "$prefix/$enginedir")
for program in Orbisk orbisk-unzip; do
  engine=$(ldd "$prefix/bin/$program" | awk '/libunzip32/ {print $3}')
  case "$(readlink -f "${engine:-/nowhere}")" in
    "$private/"*) ;;
    *) fail "the installed $program loads the engine from: ${engine:-nowhere}" ;;
  esac
done
[ "$("$prefix/bin/Orbisk" --version)" = "Orbisk 1.0.0.0" ] || fail "Orbisk --version is wrong"
[ "$("$prefix/bin/orbisk" --version)" = "Orbisk 1.0.0.0" ] || fail "orbisk --version is wrong"
[ "$("$prefix/bin/orbisk-unzip" --help | grep -cE '^ +[0-9]+  [A-Z]')" -eq 15 ] ||
  fail "orbisk-unzip --help does not list the 15 result codes"
echo "installed and valid: $prefix"
