#!/usr/bin/env bash
# Makes the local certificate authority and the server certificate (localhost and
# 127.0.0.1) that lumvo-backend serves HTTPS and WSS with, and adds the authority to the
# system trust store so glib-networking (the application's webviews) trusts it. Node
# test clients get it through NODE_EXTRA_CA_CERTS. Quick and idempotent: it only makes
# what is missing or about to expire.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$(scripts/dev-ca-dir.sh)
mkdir -p "$dir"
chmod 755 "$dir"
# Several worktrees or test runs may call this at once; one at a time.
exec 9>"$dir/.lock"
flock 9
ca_key=$dir/ca.key ca_crt=$dir/ca.crt
srv_key=$dir/server.key srv_crt=$dir/server.crt
umask 077

valid_for_a_day() { [[ -s $1 ]] && openssl x509 -in "$1" -noout -checkend 86400 >/dev/null 2>&1; }

if ! valid_for_a_day "$ca_crt" || [[ ! -s $ca_key ]]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -keyout "$ca_key" -out "$ca_crt" -subj "/CN=Lumvo local development CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  rm -f "$srv_crt"
fi
chmod 600 "$ca_key"
chmod 644 "$ca_crt"

if ! valid_for_a_day "$srv_crt" || [[ ! -s $srv_key ]] ||
  ! openssl verify -CAfile "$ca_crt" "$srv_crt" >/dev/null 2>&1; then
  ext=$(mktemp)
  trap 'rm -f "$ext" "$dir/server.csr"' EXIT
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost,IP:127.0.0.1" >"$ext"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$srv_key" \
    -out "$dir/server.csr" -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in "$dir/server.csr" -CA "$ca_crt" -CAkey "$ca_key" -CAcreateserial \
    -days 825 -extfile "$ext" -out "$srv_crt" 2>/dev/null
fi
chmod 644 "$srv_crt"
chmod 600 "$srv_key"

trusted=/usr/local/share/ca-certificates/lumvo-dev-ca.crt
if ! cmp -s "$ca_crt" "$trusted" 2>/dev/null; then
  sudo_cmd=""; [[ $(id -u) -eq 0 ]] || sudo_cmd="sudo"
  $sudo_cmd install -m 644 "$ca_crt" "$trusted"
  $sudo_cmd update-ca-certificates >/dev/null
fi
