#!/usr/bin/env bash
# End-to-end responsiveness of the real main window: bench_app_end_to_end on its own Xvfb and openbox
# (tests/support/run_x11_test.sh), on the 20 s take and on the one-hour project, 30 samples per case.
# Prints p50/p95 per case with the 1-minute load average; goal p95 <= 16.7 ms at a load below 4 and
# <= 20 ms below 8. On a busy machine pin it to a few cores: E2E_CORES=0-3 bench/end_to_end_bench.sh
# Usage: bench/end_to_end_bench.sh [build dir] [samples]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-${CORVELLE_BUILD_DIR:-build}}"
SAMPLES="${2:-30}"
BENCH="$BUILD/bench/bench_app_end_to_end"
pin=()
if [ -n "${E2E_CORES:-}" ]; then
    pin=(taskset -c "$E2E_CORES")
    echo "pinned to cores $E2E_CORES"
fi
for project in take hour; do
    "${pin[@]}" tests/support/run_x11_test.sh "$BENCH" "$project" "$SAMPLES"
done
