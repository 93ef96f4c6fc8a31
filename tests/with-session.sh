#!/usr/bin/env bash
# Runs a command inside a desktop session of its own: a D-Bus session bus, an X display
# (Xvfb), an unlocked gnome-keyring for the Secret Service, a window manager, and XDG
# folders in a temporary directory so tests never touch the user's own files.
# Usage: tests/with-session.sh <command> [args...]
set -euo pipefail

if [[ ${LUMVO_SESSION_BUS:-} != 1 ]]; then
  export LUMVO_SESSION_BUS=1
  exec dbus-run-session --dbus-daemon="$(dirname "$0")/quiet-dbus-daemon.sh" -- "$0" "$@"
fi

session_dir=$(mktemp -d -t lumvo-session.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$session_dir"
}
trap cleanup EXIT

export XDG_DATA_HOME=$session_dir/data XDG_CONFIG_HOME=$session_dir/config
export XDG_CACHE_HOME=$session_dir/cache XDG_STATE_HOME=$session_dir/state
export XDG_RUNTIME_DIR=$session_dir/runtime
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$session_dir/home/Downloads"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
printf 'XDG_DOWNLOAD_DIR="%s"\n' "$session_dir/home/Downloads" >"$XDG_CONFIG_HOME/user-dirs.dirs"
export LUMVO_TEST_DOWNLOADS=$session_dir/home/Downloads

if [[ -z ${LUMVO_KEEP_DISPLAY:-} ]]; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$session_dir/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 200); do [[ -s $session_dir/display ]] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$session_dir/display")"
fi

# The keyring of this throwaway session gets a throwaway password: with an empty one the
# daemon asks a prompter for it instead of creating the login collection.
eval "$(printf 'lumvo-test-session' | gnome-keyring-daemon --unlock --daemonize --components=secrets 2>/dev/null | sed 's/^/export /')"
# The daemon takes its bus name a moment after it returns. A test asking for the Secret
# Service before then would have the bus start a second, locked keyring in its place, which
# then answers every later test of the session.
keyring_on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}
for _ in $(seq 200); do keyring_on_bus && break; sleep 0.05; done
keyring_on_bus || { echo "with-session: the keyring did not take its bus name" >&2; exit 1; }
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

"$@"
