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
#   LINK_RTTS="0 20 50"    round trips (ms) of the link runs through bench/delay_relay ("" for none)
#   LINK_K_SMALL=8 LINK_K_LARGE=4   requests in flight (tessara-cli --parallel, curl
#                          --parallel-max) of the link runs on small files and on large ones
#   BASELINE=FILE.json     earlier results whose 0 ms ratios this run must keep (default: the
#                          newest results file of the same mode)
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
# nginx's perl handler syncs each stored body, as the service syncs each upload.
perl_module=/usr/lib/nginx/modules/ngx_http_perl_module.so
[ -f "$perl_module" ] || need+=(libnginx-mod-http-perl)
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
relay=$build/bench/delay_relay
anchor=$root/bench/curl_anchor.py
for p in "$server" "$cli" "$gen" "$relay"; do [ -x "$p" ] || { echo "missing $p" >&2; exit 1; }; done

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
echo "load.start=$(cut -d' ' -f1-3 /proc/loadavg)" >"$run/load.txt"
server_pid="" nginx_pid="" relay_pid="" servers=()
cleanup() {
  # Every process goes, whatever the one before it answered.
  [ -n "$relay_pid" ] && { kill "$relay_pid"; wait "$relay_pid"; } 2>/dev/null || true
  [ -n "$nginx_pid" ] && { kill "$nginx_pid"; wait "$nginx_pid"; } 2>/dev/null || true
  for pid in "${servers[@]}"; do { kill "$pid" && wait "$pid"; } 2>/dev/null || true; done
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
# stop_server: ends the current server (not the ones "many" and the link runs' tree keep). Its
# data stays until the end: on this ext4 without a journal, every file created within minutes of
# a mass deletion pays for scanning the recently freed inodes, which would charge the next
# measurement for the previous one's clean-up.
stop_server() {
  if [ -n "$server_pid" ] && [ "$server_pid" != "${many_pid:-}" ] &&
    [ "$server_pid" != "${tree_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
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
# The sink stores each body in a file of its own and syncs it before it answers (what the
# service must do at the least); a worker per client, as a sync blocks its worker.
cat >"$run/nginx/TessaraSink.pm" <<'PERL'
package TessaraSink;
use nginx;
use IO::Handle;
sub handler {
  my $r = shift;
  return OK if $r->has_request_body(\&stored);
  return HTTP_BAD_REQUEST;
}
sub stored {
  my $r = shift;
  my $path = $r->request_body_file;
  return HTTP_INTERNAL_SERVER_ERROR unless defined $path;
  open(my $fh, '<', $path) or return HTTP_INTERNAL_SERVER_ERROR;
  $fh->sync or return HTTP_INTERNAL_SERVER_ERROR;
  close $fh;
  $r->send_http_header("text/xml");
  $r->print("<file_id></file_id>");
  return OK;
}
1;
PERL
cat >"$run/nginx/nginx.conf" <<NGINX
load_module $perl_module;
worker_processes 8;
daemon off;
pid $run/nginx/nginx.pid;
events { worker_connections 64; }
http {
  perl_modules $run/nginx;
  perl_require TessaraSink.pm;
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
    client_body_in_file_only clean;
    location / { perl TessaraSink::handler; }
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

# clients_anchor DATASET REP: the set's upload requests dealt out to 8 curls that send at once,
# each on a connection of its own, to the current (fresh) server and then to the nginx sink.
clients_anchor() {
  local set=$1 rep=$2 plan=$run/curl/c8-$1-$2 n
  n=$(CURL_CLIENTS=8 python3 "$anchor" prepare "$origin" "$ca" "$password" "$data/$set" \
    "$work/bodies-$mode/$set" "c8-$set-$rep" "$plan" "$sink")
  for target in up sink; do
    local dir=$plan/clients
    [ "$target" = sink ] && dir=$plan/sink-clients
    # Each curl writes its own answers: appends of several processes would interleave.
    measure "clients8-$target-$set" "$rep" sh -c \
      'find "$1" -name "*.cfg" -print0 | xargs -0 -P 8 -I{} sh -c '\''curl -s -K "$1" >"$1.codes"'\'' sh {}' \
      sh "$dir"
    cat "$dir"/*.codes >"$plan/$target-codes"
    python3 "$anchor" check "$plan/$target-codes" "$n" >>"$run/log"
  done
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
      small)
        curl_anchor "$s" "$rep" "" sink
        use_server "c8-$s-$rep"
        clients_anchor "$s" "$rep"
        ;;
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

# --- links -------------------------------------------------------------------------------
# The same client and curl a round trip away: delay_relay in front of the server delays each
# direction by half the round trip, and a new connection by one more. Sets: 2,000 small files,
# the run's large set, and for the unchanged re-run a tree of 20,000 files in 1,111 folders
# (quick: 10,000). Each row also records the round trips the relay saw a peer wait for, from
# which report.py draws the model: time at 0 ms + round trips × RTT ÷ K.
read -r -a rtts <<<"${LINK_RTTS-0 20 50}"
ksmall=${LINK_K_SMALL:-8}
klarge=${LINK_K_LARGE:-4}
links=$work/links-$(date +%Y%m%d-%H%M%S).tsv
: >"$links"
relay_n=0
relay_to() {  # relay_to RTT: a relay in front of the current server; sets link_origin
  stop_relay
  # A file of its own: the old one could still be read before the new relay truncated it.
  relay_out=$run/relay-$((relay_n += 1)).out
  "$relay" "${origin##*:}" "$(awk -v r="$1" 'BEGIN {print r / 2}')" >"$relay_out" &
  relay_pid=$!
  # Generous: this VM can stall a write for seconds while it flushes the servers' data.
  local port=""
  for _ in $(seq 300); do
    port=$(sed -n 's/^relay on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$relay_out" 2>/dev/null)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "delay_relay did not start" >&2; exit 1; }
  link_origin=https://127.0.0.1:$port
  link_rtt=$1
}
stop_relay() {
  if [ -n "$relay_pid" ]; then kill "$relay_pid" 2>/dev/null; wait "$relay_pid" 2>/dev/null || true; fi
  relay_pid=""
}
relay_waits() {  # the round trips the relay has seen waited for since it started
  local seen
  seen=$(grep -c '^waits' "$relay_out" || true)
  kill -USR1 "$relay_pid"
  for _ in $(seq 100); do
    [ "$(grep -c '^waits' "$relay_out" || true)" -gt "$seen" ] && break
    sleep 0.02
  done
  grep '^waits' "$relay_out" | tail -n 1 | cut -d' ' -f2
}
# link_measure NAME K REP COMMAND...: measure through the relay, as row link-RTT-NAME, and note
# the round trips waited for in the links file.
link_measure() {
  local name=$1 k=$2 rep=$3 w0 w1
  shift 3
  w0=$(relay_waits)
  measure "link-$link_rtt-$name" "$rep" "$@"
  w1=$(relay_waits)
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$link_rtt" "$k" "$rep" "$((w1 - w0))" >>"$links"
}
lcli() { lc=("$cli" --data-dir "$cdir" --service "$link_origin" --ca-file "$ca" --parallel "$1"); }
# link_set NAME DIR BODIES K REP: first backup and restore through the relay, then the same requests
# from curl with K in flight (one curl per file of several parts, whose parts go in order).
link_set() {
  local name=$1 dir=$2 bodies=$3 k=$4 rep=$5 plan=$run/curl/link-$1 n points point dest=$run/restore/link
  use_server "link-$name-$link_rtt-$rep"
  relay_to "$link_rtt"
  cdir=$run/client/link-$name
  rm -rf "$cdir"
  mkdir -p "$cdir"
  printf '%s\n' "$password" | tc login bench --password-stdin >>"$run/log"
  tc setup --to-folder "link-$name" >>"$run/log"
  tc folders add "$dir" --yes >>"$run/log"
  lcli "$k"
  link_measure "first-$name" "$k" "$rep" "${lc[@]}" backup run
  points=$(tc restore points "/link-$name/$(basename "$dir")")
  point=${points%%$'\n'*}
  point=${point%% *}
  rm -rf "$dest"
  mkdir -p "$dest"
  link_measure "restore-$name" "$k" "$rep" "${lc[@]}" restore run \
    "/link-$name/$(basename "$dir")" --point "$point" --to "$dest" --download-missing
  diff -r "$dir" "$dest/$(basename "$dir")" >/dev/null || { echo "link restore differs" >&2; exit 1; }
  rm -rf "$dest" "$cdir"

  use_server "link-curl-$name-$link_rtt-$rep"
  relay_to "$link_rtt"
  n=$(CURL_ORIGIN=$link_origin python3 "$anchor" prepare "$origin" "$ca" "$password" "$dir" \
    "$bodies" "link-$name" "$plan")
  link_measure "curl-up-$name" "$k" "$rep" sh -c '
    k=$1 plan=$2 codes=$3
    : >"$codes"
    if [ -f "$plan/parallel.cfg" ]; then
      curl -s --parallel --parallel-immediate --parallel-max "$k" -K "$plan/parallel.cfg" >>"$codes"
    fi
    if [ -d "$plan/by-file" ]; then
      find "$plan/by-file" -name "*.cfg" -print0 |
        xargs -0 -P "$k" -I{} sh -c '\''curl -s -K "$1" >"$1.codes"'\'' sh {}
      cat "$plan/by-file"/*.codes >>"$codes"
    fi' sh "$k" "$plan" "$plan/codes"
  python3 "$anchor" check "$plan/codes" "$n" >>"$run/log"
  n=$(CURL_ORIGIN=$link_origin python3 "$anchor" finish "$origin" "$ca" "$plan")
  link_measure "curl-down-$name" "$k" "$rep" sh -c \
    'curl -s --parallel --parallel-immediate --parallel-max "$1" -K "$2" >"$3"' sh "$k" \
    "$plan/download.cfg" "$plan/down-codes"
  python3 "$anchor" check "$plan/down-codes" "$n" >>"$run/log"
  rm -rf "$plan"
}

if [ ${#rtts[@]} -gt 0 ]; then
  echo "load.links=$(cut -d' ' -f1-3 /proc/loadavg)" >>"$run/load.txt"
  link_small=$work/data-quick/small
  link_large=$data/large
  if [ "$mode" = full ]; then link_tree=$data/small; else link_tree=$data/many; fi
  shape[link-small]=$("$gen" small "$link_small" --quick)
  shape[link-large]=$("$gen" large "$link_large" "${quick_flag[@]}")
  shape[link-tree]=$("$gen" "$(basename "$link_tree")" "$link_tree" "${quick_flag[@]}")
  python3 "$anchor" bodies "$link_small" "$work/bodies-quick/small"
  python3 "$anchor" bodies "$link_large" "$work/bodies-$mode/large"
  find "$link_small" "$link_large" "$link_tree" -type f -print0 | xargs -0 cat >/dev/null

  # The tree's first backup once, straight to its server; its unchanged re-runs through the relay.
  use_server link-tree
  tree_pid=$server_pid tree_origin=$origin
  cdir=$run/client/link-tree
  rm -rf "$cdir"
  mkdir -p "$cdir"
  printf '%s\n' "$password" | tc login bench --password-stdin >>"$run/log"
  tc setup --to-folder link-tree >>"$run/log"
  tc folders add "$link_tree" --yes >>"$run/log"
  tc --parallel "$ksmall" backup run >>"$run/log"

  for rtt in "${rtts[@]}"; do
    link_rtt=$rtt
    for rep in $(seq "$REPEAT"); do
      echo "== links at $rtt ms, run $rep of $REPEAT"
      link_set small "$link_small" "$work/bodies-quick/small" "$ksmall" "$rep"
      link_set large "$link_large" "$work/bodies-$mode/large" "$klarge" "$rep"
      stop_server
      server_pid=$tree_pid origin=$tree_origin
      relay_to "$rtt"
      cdir=$run/client/link-tree
      lcli "$ksmall"
      link_measure "unchanged-tree" "$ksmall" "$rep" "${lc[@]}" backup run
    done
  done
  stop_relay
  echo "links.rtts=${rtts[*]}" >>"$run/load.txt"
  echo "links.k_small=$ksmall" >>"$run/load.txt"
  echo "links.k_large=$klarge" >>"$run/load.txt"
fi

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
  for s in "${!shape[@]}"; do echo "set.$s=${shape[$s]}"; done
  echo "load.end=$(cut -d' ' -f1-3 /proc/loadavg)"
  cat "$run/load.txt"
} >"$run/meta.txt"
out=bench/results/$stamp-$host-$mode
# shellcheck disable=SC2012
baseline=${BASELINE-$(ls bench/results/*-"$mode".json 2>/dev/null | sort | tail -n 1)}
python3 bench/report.py "$results" "$run/meta.txt" "$out.json" "$out.md" "$links" "$baseline"
cp "$out.md" bench/results/latest.md
echo "wrote $out.json, $out.md and bench/results/latest.md"
