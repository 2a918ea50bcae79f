#!/usr/bin/env bash
# ThreadSanitizer build of the engine, run-management, schedule and platform tests (the code that runs workers beside
# the main thread). Called by scripts/test.sh after the setup has run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARA_TSAN=ON -DCMAKE_CXX_FLAGS=-O1 >/dev/null
cmake --build build-tsan -j "$(nproc)" --target tessara_engine_tests tessara_runs_tests tessara_schedule_tests tessara_platform_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for t in tessara_engine_tests tessara_runs_tests tessara_schedule_tests tessara_platform_tests; do
  echo "== $t (ThreadSanitizer)"
  build-tsan/tests/$t --gtest_brief=1
done
