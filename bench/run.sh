#!/usr/bin/env bash
# tessara-cli against tessara-server on loopback HTTPS, beside anchors on the same data: a bare
# stat walk, cat, rsync, restic, curl sending the client's own requests over one kept-alive
# connection, and nginx as a sink for the same uploads. Every figure is the median of REPEAT
# runs with warm caches; /usr/bin/time gives peak RSS and CPU.
#
# Usage: bench/run.sh
#   REPEAT=N               runs per measurement (default 3)
#   QUICK=1                small data sets, for a fast check of the whole chain
#   TESSARA_BUILD_DIR=DIR  use the Release programs in DIR (default: build build-bench/)
#   BENCH_WORK=DIR         data sets and scratch space (default /tmp/tessara-bench)
#   SETS="small large mixed many"   data sets to measure (default all four)
#   SCALES="scale-10k scale-50k"    scaling sets beside "many" (default both; "" for none)
#   ANCHOR_MANY=1          also send "many" with curl (as long as its first backup; no goal)
#   KEEP=1                 leave the scratch directory of this run in place
# Writes bench/results/<date>-<host>-<mode>.json and .md, and copies the .md to
# bench/results/latest.md.
set -eEuo pipefail
cd "$(dirname "$0")/.."
root=$PWD
REPEAT=${REPEAT:-3}
QUICK=${QUICK:-0}
work=${BENCH_WORK:-/tmp/tessara-bench}
if [ "$QUICK" = 1 ]; then mode=quick; quick_flag=(--quick); else mode=full; quick_flag=(); fi
password=bench-password

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
have() { command -v "$1" >/dev/null || [ -x "/usr/sbin/$1" ]; }

# --- tools -------------------------------------------------------------------------------
need=()
for tool in rsync restic nginx curl python3 cmake ninja g++; do
  if ! have "$tool"; then
    case $tool in ninja) need+=(ninja-build) ;; *) need+=("$tool") ;; esac
  fi
done
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

# --- build -------------------------------------------------------------------------------
if [ -n "${TESSARA_BUILD_DIR:-}" ]; then
  build=$(cd "$TESSARA_BUILD_DIR" && pwd)
else
  build=$root/build-bench
  scripts/setup.sh --no-build  # the project's own packages (compilers, libraries)
  # GCC 12 at -O3 reports a false -Wrestrict inside std::string; not an error in the code.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-Wno-error=restrict >/dev/null
  cmake --build "$build" -j"${JOBS:-2}" --target tessara-cli tessara-server
fi
cmake -S bench -B "$build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/bench" >/dev/null
server=$build/server/tessara-server
cli=$build/src/cli/tessara-cli
gen=$build/bench/gen_dataset
anchor=$root/bench/curl_anchor.py
for p in "$server" "$cli" "$gen"; do [ -x "$p" ] || { echo "missing $p" >&2; exit 1; }; done

# --- data sets ---------------------------------------------------------------------------
data=$work/data-$mode
mkdir -p "$data"
read -r -a sets <<<"${SETS-small large mixed many}"
read -r -a scales <<<"${SCALES-scale-10k scale-50k}"
declare -A shape
for s in "${sets[@]}" "${scales[@]}"; do
  echo "data set $s"
  shape[$s]=$("$gen" "$s" "$data/$s" "${quick_flag[@]}")
  python3 "$anchor" bodies "$data/$s" "$work/bodies-$mode/$s"
done

# --- scratch, server, nginx ----------------------------------------------------------------
run=$work/run
rm -rf "$run"
mkdir -p "$run"
server_pid="" nginx_pid="" servers=()
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  [ "${KEEP:-0}" = 1 ] || rm -rf "$run"
  true
}
trap cleanup EXIT
trap "exit 130" INT TERM
trap 'echo "bench/run.sh: line $LINENO failed (exit $?)" >&2' ERR

# start_server NAME: a tessara-server of its own (fresh data, same certificate) becomes the
# current one. The server keeps one copy of equal content, so an upload of bytes it already
# holds skips the blob write and its sync: every first backup and every curl upload gets a
# server that has never seen the data, or the second of them would be measured cheaper.
start_server() {
  local dir=$run/server-$1 pid p=""
  "$server" --data "$dir" init >/dev/null
  printf '%s\n' "$password" | "$server" --data "$dir" user add bench >/dev/null
  "$server" --data "$dir" user quota bench 1099511627776 >/dev/null  # 1 TiB: runs repeat
  "$server" --data "$dir" serve --listen 127.0.0.1:0 --dev-cert "$run/certs" \
    >"$dir.out" 2>"$dir.err" &
  pid=$!
  servers+=("$pid")
  for _ in $(seq 100); do
    p=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$dir.out")
    [ -n "$p" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$dir.err" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$p" ] || { echo "tessara-server did not start" >&2; exit 1; }
  server_pid=$pid
  origin=https://127.0.0.1:$p
}
# stop_server: ends the current server and drops its data (not the one "many" keeps).
stop_server() {
  if [ -n "$server_pid" ] && [ "$server_pid" != "${many_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$run/server-$server_name"
  fi
  server_pid=""
}
use_server() {  # use_server NAME: a fresh server for what follows
  stop_server
  server_name=$1
  start_server "$1"
}
servers=()
server_name=first
start_server first  # makes the certificate nginx shares
ca=$run/certs/ca.pem

nport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$run/nginx"
cat >"$run/nginx/nginx.conf" <<NGINX
worker_processes 1;
daemon off;
pid $run/nginx/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $run/nginx/body;
  proxy_temp_path $run/nginx/proxy;
  fastcgi_temp_path $run/nginx/fastcgi;
  uwsgi_temp_path $run/nginx/uwsgi;
  scgi_temp_path $run/nginx/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nport ssl;
    ssl_certificate $run/certs/server.pem;
    ssl_certificate_key $run/certs/server-key.pem;
    client_max_body_size 0;
    location / { return 200 "<file_id></file_id>"; }
  }
}
NGINX
"$nginx_bin" -e "$run/nginx/error.log" -p "$run/nginx" -c "$run/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null --cacert "$ca" "https://127.0.0.1:$nport/" && break; sleep 0.1; done
sink=https://127.0.0.1:$nport

# --- measuring -----------------------------------------------------------------------------
# Outside the scratch directory, so the rows of a run stopped half-way stay.
results=$work/results-$(date +%Y%m%d-%H%M%S).tsv
: >"$results"
ticks=$(getconf CLK_TCK)
server_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
# measure NAME REP COMMAND...: one row of name, rep, seconds, peak RSS (KiB), user and system
# CPU seconds of the command, and the server's CPU seconds meanwhile.
measure() {
  local name=$1 rep=$2 t0 t1 s0 s1 rss user sys
  shift 2
  s0=$(server_ticks)
  t0=$(date +%s%N)
  if ! /usr/bin/time -f '%M %U %S' -o "$run/time.out" "$@" >>"$run/log" 2>&1; then
    echo "FAILED: $name (rep $rep): $*" >&2
    tail -n 20 "$run/log" >&2
    exit 1
  fi
  t1=$(date +%s%N)
  s1=$(server_ticks)
  read -r rss user sys < <(tail -n 1 "$run/time.out")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$rep" \
    "$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')" "$rss" "$user" "$sys" \
    "$(awk -v a="$s0" -v b="$s1" -v t="$ticks" 'BEGIN {printf "%.2f", (b - a) / t}')" \
    | tee -a "$results"
}

# local_row NAME REP: the engine's own count of its local work (thread CPU of the walk, the
# comparison with the previous run and the history saves) in the last run's --json answer.
local_row() {
  local us
  us=$(grep -o '"localWorkUs":[0-9]*' "$run/log" | tail -n 1 | cut -d: -f2)
  [ -n "$us" ] || { echo "no localWorkUs in the answer of $1" >&2; exit 1; }
  printf '%s\t%s\t%s\t0\t%s\t0\t0\n' "$1" "$2" \
    "$(awk -v u="$us" 'BEGIN {printf "%.4f", u / 1e6}')" \
    "$(awk -v u="$us" 'BEGIN {printf "%.2f", u / 1e6}')" | tee -a "$results"
}

tc() { "$cli" --data-dir "$cdir" --service "$origin" --ca-file "$ca" "$@"; }
client_for() {  # client_for DATASET NAME: a fresh client data directory with one backup folder
  cdir=$run/client/$2
  rm -rf "$cdir"
  mkdir -p "$cdir"
  printf '%s\n' "$password" | tc login bench --password-stdin >>"$run/log"
  tc setup --to-folder "$2" >>"$run/log"
  tc folders add "$data/$1" --yes >>"$run/log"
}

restore_and_check() {  # restore_and_check DATASET NAME REP
  local item="/$2/$1" points point dest=$run/restore/$2
  # No pipe into head: tc would die of SIGPIPE when there is more than one point.
  points=$(tc restore points "$item")
  point=${points%%$'\n'*}
  point=${point%% *}
  rm -rf "$dest"
  mkdir -p "$dest"
  measure "restore-$1" "$3" "$cli" --data-dir "$cdir" --service "$origin" --ca-file "$ca" \
    restore run "$item" --point "$point" --to "$dest" --download-missing
  diff -r "$data/$1" "$dest/$1" >/dev/null || { echo "restored $1 differs" >&2; exit 1; }
  rm -rf "$dest"
}

curl_anchor() {  # curl_anchor DATASET REP [download] [sink]
  local set=$1 rep=$2 plan=$run/curl/$1-$2 n
  n=$(python3 "$anchor" prepare "$origin" "$ca" "$password" "$data/$set" \
    "$work/bodies-$mode/$set" "curl-$set-$rep" "$plan" "$sink")
  measure "curl-up-$set" "$rep" sh -c 'curl -s -K "$1" >"$2"' sh "$plan/upload.cfg" "$plan/codes"
  python3 "$anchor" check "$plan/codes" "$n" >>"$run/log"
  if [ "${4:-}" = sink ]; then
    measure "sink-up-$set" "$rep" sh -c 'curl -s -K "$1" >"$2"' sh "$plan/sink.cfg" \
      "$plan/sink-codes"
    python3 "$anchor" check "$plan/sink-codes" "$n" >>"$run/log"
  fi
  if [ "${3:-}" = download ]; then
    n=$(python3 "$anchor" finish "$origin" "$ca" "$plan")
    measure "curl-down-$set" "$rep" sh -c 'curl -s -K "$1" >"$2"' sh "$plan/download.cfg" \
      "$plan/down-codes"
    python3 "$anchor" check "$plan/down-codes" "$n" >>"$run/log"
  fi
  rm -rf "$plan"
}

export RESTIC_PASSWORD=bench-restic RESTIC_CACHE_DIR=$run/restic-cache
for s in "${sets[@]}" "${scales[@]}"; do find "$data/$s" -type f -print0 | xargs -0 cat >/dev/null; done

for rep in $(seq "$REPEAT"); do
  for s in "${sets[@]}"; do
    d=$data/$s
    echo "== $s, run $rep of $REPEAT"
    measure "statwalk-$s" "$rep" find "$d" -printf '%s %T@\n'
    measure "cat-$s" "$rep" sh -c 'find "$1" -type f -print0 | xargs -0 cat >/dev/null' sh "$d"
    rm -rf "$run/rsync"
    measure "rsync-first-$s" "$rep" rsync -a "$d/" "$run/rsync/"
    measure "rsync-unchanged-$s" "$rep" rsync -a "$d/" "$run/rsync/"
    rm -rf "$run/rsync" "$run/restic"
    restic init -q -r "$run/restic" >>"$run/log"
    measure "restic-first-$s" "$rep" restic backup -q --host bench -r "$run/restic" "$d"
    measure "restic-unchanged-$s" "$rep" restic backup -q --host bench -r "$run/restic" "$d"
    rm -rf "$run/restic"

    # Every file of "many" costs the server a few synced writes, so its first backup runs once
    # and the unchanged re-runs (what the set is for) repeat on that client.
    if [ "$s" != many ] || [ "$rep" = 1 ]; then
      use_server "$s-$rep"
      if [ "$s" = many ]; then many_pid=$server_pid many_origin=$origin; fi
      client_for "$s" "b-$s-$rep"
      measure "first-$s" "$rep" "$cli" --data-dir "$cdir" --service "$origin" --ca-file "$ca" \
        backup run
    else
      stop_server
      server_pid=$many_pid origin=$many_origin
      cdir=$run/client/b-$s-1
    fi
    measure "unchanged-$s" "$rep" "$cli" --data-dir "$cdir" --service "$origin" \
      --ca-file "$ca" --json backup run
    local_row "localwork-$s" "$rep"
    case $s in large | mixed) restore_and_check "$s" "b-$s-$rep" "$rep" ;; esac
    [ "$s" = many ] || rm -rf "$cdir"

    if [ "$s" != many ] || [ "${ANCHOR_MANY:-0}" = 1 ]; then use_server "curl-$s-$rep"; fi
    case $s in
      large) curl_anchor "$s" "$rep" download sink ;;
      mixed) curl_anchor "$s" "$rep" download ;;
      small) curl_anchor "$s" "$rep" "" sink ;;
      many) if [ "${ANCHOR_MANY:-0}" = 1 ]; then curl_anchor "$s" "$rep"; fi ;;
    esac
  done
done

# Scaling: the unchanged re-run and the walk at 10k, 50k and 100k files ("many" is the last).
for s in "${scales[@]}"; do
  echo "== $s"
  use_server "$s"
  client_for "$s" "b-$s"
  measure "first-$s" 1 "$cli" --data-dir "$cdir" --service "$origin" --ca-file "$ca" backup run
  for rep in $(seq "$REPEAT"); do
    measure "statwalk-$s" "$rep" find "$data/$s" -printf '%s %T@\n'
    measure "unchanged-$s" "$rep" "$cli" --data-dir "$cdir" --service "$origin" \
      --ca-file "$ca" --json backup run
    local_row "localwork-$s" "$rep"
  done
done

# --- report ------------------------------------------------------------------------------
mkdir -p bench/results
stamp=$(date +%Y%m%d-%H%M%S)
host=$(hostname -s)
{
  echo "mode=$mode"
  echo "repeat=$REPEAT"
  echo "date=$(date -Iseconds)"
  echo "host=$host"
  echo "cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
  echo "cores=$(nproc)"
  echo "commit=$(git rev-parse --short HEAD)"
  echo "curl=$(curl --version | sed -n 1p)"
  echo "restic=$(restic version | sed -n 1p)"
  echo "rsync=$(rsync --version | sed -n 1p)"
  echo "nginx=$("$nginx_bin" -v 2>&1)"
  for s in "${sets[@]}" "${scales[@]}"; do echo "set.$s=${shape[$s]}"; done
} >"$run/meta.txt"
out=bench/results/$stamp-$host-$mode
python3 bench/report.py "$results" "$run/meta.txt" "$out.json" "$out.md"
cp "$out.md" bench/results/latest.md
echo "wrote $out.json, $out.md and bench/results/latest.md"
