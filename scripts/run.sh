#!/usr/bin/env bash
# Runs the application on the user's display, with lumvo-backend on the port of this
# environment's SUPABASE_URL (`make run` builds the front end in the same environment):
# started here unless one is already listening, and stopped again when the application
# exits if it was started here.
set -euo pipefail
cd "$(dirname "$0")/.."

# The same rule as the front end's build (config/build-settings.ts): SUPABASE_URL from the
# environment when it is set there, else from the settings file.
supabase_url=${SUPABASE_URL-$(sed -n 's|^SUPABASE_URL=||p' config/build-settings.env)}
if [[ ! $supabase_url =~ ^https://(localhost|127\.0\.0\.1):([0-9]+)(/.*)?$ ]]; then
  echo "SUPABASE_URL $supabase_url is not a local backend: no lumvo-backend started" >&2
  exec build/bin/lumvo-desktop "$@"
fi
port=${BASH_REMATCH[2]}
backend_pid=""
stop_backend() {
  if [[ -n $backend_pid ]]; then
    kill -TERM "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
}
trap stop_backend EXIT
trap 'exit 130' INT TERM

if ! curl -s -o /dev/null --max-time 2 "https://localhost:$port/help"; then
  log_dir=${XDG_STATE_HOME:-$HOME/.local/state}/lumvo-backend
  mkdir -p "$log_dir"
  log=$log_dir/lumvo-backend.log
  : >"$log"
  build/bin/lumvo-backend --port "$port" >"$log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$log" && break
    kill -0 "$backend_pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  # The admin token stays in the log file; the terminal gets only the address.
  head -n 1 "$log" | sed 's/, admin token .*//'
fi

build/bin/lumvo-desktop "$@"
