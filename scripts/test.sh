#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the CTest suite, then the extra
# checks in scripts/ci.d (fuzzing, sanitizer builds), each of which builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
export CORVELLE_JOBS="${CORVELLE_JOBS:-$(nproc)}"
# A compiler warning fails this build and those of the checks.
export CORVELLE_WERROR="${CORVELLE_WERROR:-ON}"
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${CORVELLE_BUILD_DIR:-build}"
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
# No retries: a test that fails once fails the run.
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$CORVELLE_JOBS" --timeout 600 | tee "$summary"
checks=0
for check in scripts/ci.d/*.sh; do
  [ -e "$check" ] || continue
  echo "== $check"
  bash "$check"
  checks=$((checks + 1))
done
# One closing line for the whole run: CTest's counts plus the extra checks, all of which passed.
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$summary" | tail -n 1)
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$summary" | tail -n 1)
echo "tests: $(( ${total:-0} - ${failed:-0} + checks )) passed, ${failed:-0} failed"
