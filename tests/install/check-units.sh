#!/usr/bin/env bash
# systemd-analyze verify on the configured units, with their programs pointed at the built
# ones (verify checks that ExecStart is executable). Any diagnostic fails the test: verify
# reports unknown keys only as warnings and still exits 0.
# Documentation= is checked against the built manual pages.
# Usage: check-units.sh UNIT_DIR BINDIR CLI_PROGRAM SERVER_PROGRAM MAN_DIR
set -euo pipefail
unit_dir=$1 bindir=$2 cli=$3 server=$4
export MANPATH=$5
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed (package systemd): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime"

failures=0
verify() {
  local unit=$1; shift
  sed -e "s#$bindir/tessara-cli #$cli #g" -e "s#$bindir/tessara-server #$server #g" \
    "$unit_dir/$unit" >"$work/$unit"
  if ! XDG_RUNTIME_DIR=$work/runtime systemd-analyze "$@" verify "$work/$unit" >"$work/out" 2>&1 ||
    [ -s "$work/out" ]; then
    echo "FAIL: $unit"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $unit"
  fi
}
verify tessara-daemon.service --user
verify tessara-server.service --system

grep -q "^ExecStart=$bindir/tessara-cli daemon\$" "$unit_dir/tessara-daemon.service" ||
  { echo "FAIL: the user unit does not run tessara-cli daemon"; failures=$((failures + 1)); }
exit $((failures > 0))
