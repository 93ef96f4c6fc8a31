#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine, then the
# npm packages. Both `make run` and `make test` call it, so it must be quick when
# everything is already present: it only calls apt-get for packages that are missing
# and only runs `npm ci` when package-lock.json changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-gtk3-dev libsecret-1-dev
  libbrotli-dev nlohmann-json3-dev libqrencode-dev libsodium-dev libsqlite3-dev
  libboost1.74-dev libssl-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libcairo2-dev libpng-dev
  # running and testing
  xvfb xauth dbus dbus-x11 at-spi2-core gnome-keyring libsecret-tools webkit2gtk-driver
  openbox xdotool x11-utils trayer imagemagick libglib2.0-bin xdg-utils desktop-file-utils librsvg2-bin zbar-tools
  openssl ca-certificates curl fonts-dejavu-core sqlite3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=""; [[ $(id -u) -eq 0 ]] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

command -v npm >/dev/null || { echo "install-deps: Node.js 20 and npm are required" >&2; exit 1; }
stamp=node_modules/.lumvo-lock-stamp
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi

# The local backend serves HTTPS only; its certificate authority must be trusted.
if [[ -x scripts/dev-certs.sh ]]; then scripts/dev-certs.sh; fi
