#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the CTest suite, then the extra
# checks in scripts/ci.d (fuzzing, sanitizer builds), each of which builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${CORVELLE_BUILD_DIR:-build}"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600
for check in scripts/ci.d/*.sh; do
  [ -e "$check" ] || continue
  echo "== $check"
  bash "$check"
done
