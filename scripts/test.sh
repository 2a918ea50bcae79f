#!/usr/bin/env bash
# Sets up the machine, checks the formatting, then builds and runs every test: the normal
# build, then the AddressSanitizer/UBSan build, then the ThreadSanitizer build of the engine
# tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --no-build
scripts/check-format.sh

jobs=$(nproc)
# Let clones in other folders reuse the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

# The Release build is the one packages are made from (install.packages, label "package").
run_suite build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSARA_SANITIZE=ON -DCMAKE_CXX_FLAGS=-O1
if [ -x scripts/test-tsan.sh ]; then
  scripts/test-tsan.sh
fi
echo "All tests passed."
