#!/usr/bin/env bash
# Load on the session check: wrk against GET /service/orb/login on loopback for 10 s with
# 32 connections; reports failures and the server's RSS before and after.
# Usage: bench/server-wrk.sh [BUILD_DIR]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
server="$build/server/tessara-server"
[ -x "$server" ] || { echo "build $server first" >&2; exit 1; }
if ! command -v wrk >/dev/null; then
  if [ "$(id -u)" = 0 ]; then apt-get install -y wrk; else sudo apt-get install -y wrk; fi
fi

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$server" --data "$work/data" init >/dev/null
printf 'bench-password\n' | "$server" --data "$work/data" user add bench >/dev/null
"$server" --data "$work/data" serve --listen 127.0.0.1:0 --dev-cert "$work/certs" >"$work/out" &
pid=$!
for _ in $(seq 100); do grep -q listening "$work/out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/out")
origin="https://127.0.0.1:$port"
headers=(-H "X-ORB-Company-id: qel-pc" -H "X-ORB-Service-id: q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le")

session=$(curl -s --cacert "$work/certs/ca.pem" -D - -o /dev/null "${headers[@]}" \
  --data 'login_id=bench&password=bench-password' "$origin/service/orb/login" |
  tr -d '\r' | sed -n 's/^[Xx]-[Oo][Rr][Bb]-[Ss]ession-[Ii]d: //p')
[ -n "$session" ] || { echo "login failed" >&2; exit 1; }

rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$pid/status"; }
echo "RSS before: $(rss)"
cat >"$work/check.lua" <<'LUA'
done = function(summary) io.write(string.format("non-200 answers: %d, socket errors: %d\n",
  summary.errors.status, summary.errors.connect + summary.errors.read + summary.errors.write +
  summary.errors.timeout)) end
LUA
wrk -t2 -c32 -d10s -s "$work/check.lua" "${headers[@]}" -H "X-ORB-Session-id: $session" \
  "$origin/service/orb/login"
echo "RSS after: $(rss)"
