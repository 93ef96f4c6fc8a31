#!/usr/bin/env bash
# lumvo-backend beside nginx on this machine, both over HTTPS with the same certificate:
#   - requests per second of GET /api/devices (an account with 8 devices) with 64
#     concurrent connections (wrk), beside nginx serving a static file of the same size;
#   - the time to PUT and GET a 52,428,816-byte object (SigV4-signed by curl), beside
#     nginx storing (WebDAV PUT) and serving the same bytes.
# Prints each figure beside nginx's and the ratio (lumvo-backend over nginx; for requests per
# second, nginx's static file is the ceiling).
# Usage: bench/backend.sh [seconds per wrk run, default 10]
#   LUMVO_BACKEND_BINARY=path  measures another build (e.g. before and after a change)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-10}
ca_dir=$(scripts/dev-ca-dir.sh)
work=$(mktemp -d -t lumvo-bench-backend.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# --- lumvo-backend -------------------------------------------------------------------
access=0123456789abcdef0123456789abcdef
secret=$(printf 'f%.0s' {1..64})
"${LUMVO_BACKEND_BINARY:-build/bin/lumvo-backend}" --port 0 --data-dir "$work/data" --threads 4 --s3-access-key "$access" \
  --s3-secret-key "$secret" --s3-region ap-southeast-2 >"$work/backend.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$work/backend.log" && break; sleep 0.05; done
port=$(sed -n 's|.*127\.0\.0\.1:\([0-9]*\) .*|\1|p' "$work/backend.log")
origin=https://localhost:$port
anon=$(sed -n 's/^SUPABASE_ANON_KEY=//p' config/build-settings.env)

session=$(curl -sf "$origin/auth/v1/signup" -H "apikey: $anon" -H 'Content-Type: application/json' \
  -d '{"email":"bench@example.test","password":"bench-password"}')
token=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["access_token"])' "$session")
for i in $(seq 8); do
  curl -sf "$origin/api/devices/register-desktop" -H "Authorization: Bearer $token" \
    -H 'Content-Type: application/json' \
    -d "{\"installation_id\":\"bench-installation-$i\",\"name\":\"host-$i\",\"platform\":\"linux · 6.1\",\"device_fingerprint\":\"fp$i\",\"transfer_public_key\":\"$(head -c 32 /dev/urandom | base64)\"}" >/dev/null
done
curl -sf "$origin/api/devices" -H "Authorization: Bearer $token" >"$work/devices.json"

# --- nginx, the reference ------------------------------------------------------------
nginx_port=$(free_port)
mkdir -p "$work/nginx/www" "$work/nginx/tmp"
# nginx's workers drop to an unprivileged user; they must be able to write the PUT.
chmod 755 "$work" "$work/nginx"
chmod 777 "$work/nginx/www" "$work/nginx/tmp"
cp "$work/devices.json" "$work/nginx/www/devices.json"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 4;
error_log $work/nginx/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $ca_dir/server.crt;
    ssl_certificate_key $ca_dir/server.key;
    root $work/nginx/www;
    client_max_body_size 60m;
    location / { dav_methods PUT DELETE; create_full_put_path on; }
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -g 'daemon off;' &
pids+=($!)
for _ in $(seq 100); do curl -sf -o /dev/null "https://localhost:$nginx_port/devices.json" && break; sleep 0.05; done

rps() { wrk -t4 -c64 -d"${duration}s" "$@" | sed -n 's/^Requests\/sec: *//p'; }

echo "lumvo-backend benchmark ($(nproc) cores; lumvo-backend with 4 I/O threads, nginx with 4 workers; HTTPS)"
echo
echo "GET of the device list, 64 connections, ${duration} s (wrk):"
rps_backend=$(rps -H "Authorization: Bearer $token" "$origin/api/devices")
rps_nginx=$(rps "https://localhost:$nginx_port/devices.json")
ratio() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.2f}x")' "$1" "$2"; }
printf '  %-44s %10s requests/s\n' "lumvo-backend GET /api/devices ($(stat -c %s "$work/devices.json") B)" "$rps_backend"
printf '  %-44s %10s requests/s\n' "nginx GET static file of the same bytes" "$rps_nginx"
printf '  %-44s %10s of nginx\n' "ratio" "$(ratio "$rps_backend" "$rps_nginx")"

head -c 52428816 /dev/urandom >"$work/object.bin"
sum=$(sha256sum "$work/object.bin" | cut -c1-64)
s3() {
  curl -sf --aws-sigv4 "aws:amz:ap-southeast-2:s3" --user "$access:$secret" \
    -H 'x-amz-content-sha256: UNSIGNED-PAYLOAD' "$@"
}
best() { sort -n | head -n 1; }
put_backend=$(for _ in 1 2 3; do s3 -o /dev/null -w '%{time_total}\n' -T "$work/object.bin" "$origin/storage/v1/s3/transfers/bench/object.enc"; done | best)
get_backend=$(for _ in 1 2 3; do s3 -o "$work/back.bin" -w '%{time_total}\n' "$origin/storage/v1/s3/transfers/bench/object.enc"; done | best)
[[ $(sha256sum "$work/back.bin" | cut -c1-64) == "$sum" ]] || { echo "lumvo-backend returned other bytes" >&2; exit 1; }
put_nginx=$(for _ in 1 2 3; do curl -sf -o /dev/null -w '%{time_total}\n' -T "$work/object.bin" "https://localhost:$nginx_port/object.bin"; done | best)
get_nginx=$(for _ in 1 2 3; do curl -sf -o "$work/nginx.bin" -w '%{time_total}\n' "https://localhost:$nginx_port/object.bin"; done | best)
[[ $(sha256sum "$work/nginx.bin" | cut -c1-64) == "$sum" ]] || { echo "nginx returned other bytes" >&2; exit 1; }

echo
echo "One 52,428,816-byte object, best of 3 (curl):"
printf '  %-44s %8.3f s\n' "lumvo-backend PUT (SigV4, streamed to disk)" "$put_backend"
printf '  %-44s %8.3f s\n' "nginx PUT (WebDAV)" "$put_nginx"
printf '  %-44s %8s (target 1.5x or less)\n' "PUT ratio, lumvo-backend / nginx" "$(ratio "$put_backend" "$put_nginx")"
printf '  %-44s %8.3f s\n' "lumvo-backend GET (SigV4)" "$get_backend"
printf '  %-44s %8.3f s\n' "nginx GET (static file)" "$get_nginx"
printf '  %-44s %8s (target 1.5x or less)\n' "GET ratio, lumvo-backend / nginx" "$(ratio "$get_backend" "$get_nginx")"
