#!/usr/bin/env bash
# Runs a test program in a desktop of its own: a private session bus and X display, so
# tests that own the clipboard or the notification service's name neither disturb nor
# are disturbed by the tests running beside them.
# Usage: isolated-session.sh <program> [args...]
set -euo pipefail

if [[ ${LUMVO_ISOLATED_BUS:-} != 1 ]]; then
  export LUMVO_ISOLATED_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

dir=$(mktemp -d -t lumvo-isolated.XXXXXX)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 200); do [[ -s $dir/display ]] && break; sleep 0.05; done
[[ -s $dir/display ]] || { echo "isolated-session: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$dir/display")"

"$@"
