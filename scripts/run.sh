#!/usr/bin/env bash
# Runs the application on the user's display, with lumvo-backend on the port of the
# default build settings (started here unless one is already listening; stopped again
# when the application exits if it was started here).
set -euo pipefail
cd "$(dirname "$0")/.."

port=$(sed -n 's|^SUPABASE_URL=https://localhost:\([0-9]*\).*|\1|p' config/build-settings.env)
backend_pid=""
if ! curl -s -o /dev/null --max-time 2 "https://localhost:$port/help"; then
  log_dir=${XDG_STATE_HOME:-$HOME/.local/state}/lumvo-backend
  mkdir -p "$log_dir"
  build/bin/lumvo-backend --port "$port" >"$log_dir/lumvo-backend.log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$log_dir/lumvo-backend.log" 2>/dev/null && break
    kill -0 "$backend_pid" 2>/dev/null || { cat "$log_dir/lumvo-backend.log" >&2; exit 1; }
    sleep 0.1
  done
  head -n 1 "$log_dir/lumvo-backend.log" | sed 's/, admin token .*//'
fi

status=0
build/bin/lumvo-desktop "$@" || status=$?
if [[ -n $backend_pid ]]; then
  kill -TERM "$backend_pid" 2>/dev/null || true
  wait "$backend_pid" 2>/dev/null || true
fi
exit "$status"
