#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix with `cmake --install` and checks the tree.
# Usage: install-check.sh BUILD-DIR ENGINE-DIR SOURCE-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
"$here/check-installed-tree.sh" "$prefix" "$2" "$3"
