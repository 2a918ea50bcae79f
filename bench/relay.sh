#!/usr/bin/env bash
# tessara-cli against tessara-server through bench/delay_relay (each direction delayed by half
# the round trip, one extra round trip per new connection): first backup, unchanged re-run and
# restore of one data set at several round trips and request counts K, beside the same run at
# 0 ms (the figures the round trips add to).
#
# Usage: bench/relay.sh
#   TESSARA_BUILD_DIR=DIR  Release programs (default build/)
#   SET=small QUICK=1      the gen_dataset set and size (default: small, quick = 2,000 files)
#   RTTS="0 20 50"         round trips in ms
#   KS="1 4 8"             requests in flight (tessara-cli --parallel; ignored by a client
#                          without it, which then runs one at a time)
#   BENCH_WORK=DIR         scratch space (default /tmp/tessara-relay)
# Prints a Markdown table and writes it to bench/results/relay-<date>.md.
set -eEuo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${TESSARA_BUILD_DIR:-build}" && pwd)
SET=${SET:-small}
QUICK=${QUICK:-1}
RTTS=${RTTS:-0 20 50}
KS=${KS:-1 4 8}
work=${BENCH_WORK:-/tmp/tessara-relay}
password=bench-password

cmake -S bench -B "$build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/bench" >/dev/null
server=$build/server/tessara-server cli=$build/src/cli/tessara-cli
relay=$build/bench/delay_relay gen=$build/bench/gen_dataset
quick_flag=()
[ "$QUICK" = 1 ] && quick_flag=(--quick)
mkdir -p "$work"
data=$work/data-$SET-$QUICK
[ -d "$data/$SET" ] || "$gen" "$SET" "$data/$SET" "${quick_flag[@]}" >/dev/null
parallel_flag() { if "$cli" --help 2>&1 | grep -q -- --parallel; then echo "--parallel $1"; fi; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# seconds of one command
timed() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >>"$work/log" 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", b - a}'
}

rows=()
declare -A base
for rtt in $RTTS; do
  for k in $KS; do
    run=$work/run-$rtt-$k
    rm -rf "$run"
    mkdir -p "$run"
    "$server" --data "$run/server" init >/dev/null
    printf '%s\n' "$password" | "$server" --data "$run/server" user add bench >/dev/null
    "$server" --data "$run/server" user quota bench 1099511627776 >/dev/null
    "$server" --data "$run/server" serve --listen 127.0.0.1:0 --dev-cert "$run/certs" \
      >"$run/server.out" 2>>"$work/log" &
    pids+=($!)
    for _ in $(seq 100); do grep -q listening "$run/server.out" 2>/dev/null && break; sleep 0.1; done
    port=$(sed -n 's/listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$run/server.out")
    if [ "$rtt" = 0 ]; then
      origin=https://127.0.0.1:$port
    else
      "$relay" "$port" "$(awk -v r="$rtt" 'BEGIN {print r / 2}')" >"$run/relay.out" &
      pids+=($!)
      for _ in $(seq 50); do grep -q relay "$run/relay.out" 2>/dev/null && break; sleep 0.1; done
      origin=https://127.0.0.1:$(sed -n 's/relay on 127.0.0.1:\([0-9]*\).*/\1/p' "$run/relay.out")
    fi
    # shellcheck disable=SC2046
    tc() { "$cli" --data-dir "$run/client" --service "$origin" --ca-file "$run/certs/ca.pem" \
      $(parallel_flag "$k") "$@"; }
    printf '%s\n' "$password" | tc login bench --password-stdin >>"$work/log"
    tc setup --to-folder relay >>"$work/log"
    tc folders add "$data/$SET" --yes >>"$work/log"
    first=$(timed tc backup run)
    unchanged=$(timed tc backup run)
    point=$(tc restore points "/relay/$SET")
    point=${point%%$'\n'*}
    point=${point%% *}
    restore=$(timed tc restore run "/relay/$SET" --point "$point" --to "$run/restored" \
      --download-missing)
    diff -r "$data/$SET" "$run/restored/$SET" >/dev/null || { echo "restore differs" >&2; exit 1; }
    if [ "$rtt" = 0 ]; then base[$k]="$first $unchanged $restore"; fi
    rows+=("| $rtt | $k | $first | $unchanged | $restore | ${base[$k]:-} |")
    echo "${rows[-1]}"
    kill "${pids[@]}" 2>/dev/null || true
    pids=()
    rm -rf "$run"
  done
done

out=$root/bench/results/relay-$(date +%Y%m%d-%H%M%S).md
{
  echo "# tessara-cli through the delay relay: set $SET (quick=$QUICK), $(nproc) cores"
  echo
  echo "Seconds. The last column repeats the 0 ms figures (first, unchanged, restore) of the same K."
  echo
  echo "| RTT ms | K | first backup | unchanged re-run | restore | at 0 ms |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
} >"$out"
cat "$out"
