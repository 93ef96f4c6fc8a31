#!/usr/bin/env bash
# Runs the realtime benchmark (bench/realtime.mjs) with room for many connections.
set -euo pipefail
cd "$(dirname "$0")/.."
ulimit -n "$(ulimit -Hn)"
exec node --use-openssl-ca bench/realtime.mjs "$@"
