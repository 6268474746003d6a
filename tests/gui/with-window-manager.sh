#!/usr/bin/env bash
# Runs a command on the X display $DISPLAY under the openbox window manager, as on a desktop.
# Usage: with-window-manager.sh COMMAND [ARGUMENT...]
set -euo pipefail
openbox --sm-disable &
manager=$!
trap 'kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null || true' EXIT
# The manager has taken over once it announces itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start"; exit 1; }
"$@"
