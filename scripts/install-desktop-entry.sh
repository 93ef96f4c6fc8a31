#!/usr/bin/env bash
# Declares the built application as this user's handler of "lumvo:" links, as an
# installed package would: a desktop entry with the scheme's MIME type, made the default.
# The browser and `xdg-open lumvo:...` then start build/bin/lumvo-desktop with the URL,
# which hands it to the instance already running.
set -euo pipefail
cd "$(dirname "$0")/.."

exe="$(pwd)/build/bin/lumvo-desktop"
icon="$(pwd)/app/icons/128x128.png"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry=lumvo-desktop.desktop

mkdir -p "$apps"
# Desktop entries escape '"', '`', '$' and '\' inside quoted arguments.
escaped_exe=$(printf '%s' "$exe" | sed 's/[\\"`$]/\\\\&/g')
sed -e "s|@EXEC@|${escaped_exe//|/\\|}|" -e "s|@ICON@|${icon//|/\\|}|" \
  scripts/lumvo-desktop.desktop.in >"$apps/$entry.tmp"
mv "$apps/$entry.tmp" "$apps/$entry"
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$apps" 2>/dev/null || true
fi
xdg-mime default "$entry" x-scheme-handler/lumvo
