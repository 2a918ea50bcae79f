#!/usr/bin/env bash
# Sets up, builds, and runs the foundation self-check.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
ctest --test-dir build -j "$(nproc)" --output-on-failure
