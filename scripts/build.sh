#!/usr/bin/env bash
# Configures and builds into build/ (or $CORVELLE_BUILD_DIR) with Ninja, in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVELLE_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${CORVELLE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "${CORVELLE_JOBS:-$(nproc)}"
