#!/usr/bin/env bash
# Runs the application on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."
exec build/bin/lumvo-desktop "$@"
