#!/usr/bin/env bash
# Fails, naming the lines, when a tracked C++ file differs from what clang-format makes of it
# (.clang-format). Files under tests/data are inputs kept as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-format: not a git checkout, nothing to check"
  exit 0
fi
git ls-files -z -- '*.cpp' '*.h' ':!:tests/data/**' | xargs -0 clang-format --dry-run -Werror
echo "check-format: every tracked C++ file is formatted"
