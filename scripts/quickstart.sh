#!/usr/bin/env bash
# Quick start: sets up and builds, starts a local tessara-server with a throwaway certificate
# and a demo account, signs in with tessara-cli, backs up a sample folder, restores it into a
# new folder and shows that both trees are equal. Everything lives in one temporary directory.
# Usage: scripts/quickstart.sh [--keep]   (--keep leaves the temporary directory in place)
# TESSARA_BUILD_DIR=DIR uses the programs already built in DIR and skips the setup.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build="${TESSARA_BUILD_DIR:-}"
if [ -z "$build" ]; then
  scripts/setup.sh
  build="$root/build"
fi
server="$build/server/tessara-server"
cli="$build/src/cli/tessara-cli"
work=$(mktemp -d /tmp/tessara-quickstart-XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ "${1:-}" != "--keep" ]; then rm -rf "$work"; else echo "kept $work"; fi
}
trap 'cleanup "${KEEP:-}"' EXIT
[ "${1:-}" = "--keep" ] && KEEP=--keep

step() { printf '\n== %s\n' "$*"; }

step "tessara-server with a demo account"
"$server" --data "$work/server" init
printf 'demo-password\n' | "$server" --data "$work/server" user add demo
"$server" --data "$work/server" serve --listen 127.0.0.1:0 --dev-cert "$work/certs" \
  >"$work/serve.log" 2>"$work/serve.err" &
server_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$work/serve.log")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/serve.err" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "tessara-server did not start" >&2; exit 1; }
echo "listening on 127.0.0.1:$port"

# --no-keyring: the demo password stays in the temporary directory, out of your keyring.
tc() { "$cli" --data-dir "$work/client" --service "https://127.0.0.1:$port" \
  --ca-file "$work/certs/ca.pem" --no-keyring "$@"; }

step "sign in and set up"
printf 'demo-password\n' | tc login demo --password-stdin
tc setup --to-folder quickstart-pc

step "a sample folder"
sample="$work/sample"
mkdir -p "$sample/docs/メモ" "$sample/empty-folder"
printf 'Hello from tessara\n' >"$sample/readme.txt"
printf '日本語のファイル名\n' >"$sample/docs/日本語のメモ.txt"
printf 'nested\n' >"$sample/docs/メモ/todo.md"
head -c 3000000 /dev/urandom >"$sample/docs/random.bin"   # more than one 2 MiB part
: >"$sample/zero-bytes"
tc folders add "$sample"
tc schedule weekly mon,thu 03:00
tc status

step "back up"
tc backup run
tc backup history

step "restore into a new folder"
item="/quickstart-pc/sample"
tc restore points "$item"
point=$(tc restore points "$item" | head -n 1 | cut -d' ' -f1)
tc restore run "$item" --point "$point" --to "$work/restored" --download-missing
tc restore history

step "compare"
diff -r "$sample" "$work/restored/sample"
echo "the restored tree equals the original: $(find "$sample" | wc -l) entries"
