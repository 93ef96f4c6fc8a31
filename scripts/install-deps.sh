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
  # benchmarks (bench/backend.sh measures lumvo-backend beside nginx)
  nginx-light wrk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]} (this takes a few minutes)"
  sudo_cmd=""; [[ $(id -u) -eq 0 ]] || sudo_cmd="sudo"
  # A freshly booted machine often runs its own package updates: wait for their lock for a
  # bounded time instead of failing at once.
  lock_wait=${LUMVO_APT_LOCK_WAIT:-300}
  apt_lock=(-o "DPkg::Lock::Timeout=$lock_wait")
  echo "install-deps: waiting up to ${lock_wait} s for the package manager's lock if another run holds it"
  $sudo_cmd apt-get "${apt_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get "${apt_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

command -v npm >/dev/null || { echo "install-deps: Node.js 20.19 or later and npm are required (Debian 12 does not ship them; see README.md)" >&2; exit 1; }
stamp=node_modules/.lumvo-lock-stamp
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  echo "install-deps: installing the npm packages (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi

# The local backend serves HTTPS only; its certificate authority must be trusted.
if [[ -x scripts/dev-certs.sh ]]; then scripts/dev-certs.sh; fi
