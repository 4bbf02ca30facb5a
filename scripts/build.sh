#!/usr/bin/env bash
# Configures and builds into build/ (or $CORVELLE_BUILD_DIR) with Ninja, in parallel. CORVELLE_WERROR=ON
# (as CI sets it) makes a compiler warning fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVELLE_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${CORVELLE_BUILD_TYPE:-RelWithDebInfo}" \
  -DCORVELLE_WERROR="${CORVELLE_WERROR:-OFF}" "$@" >/dev/null
# Ninja misses a header that a re-glob adds to an AUTOMOC target; moc checks every file again when its
# stamp is gone and regenerates only what changed.
find "$BUILD_DIR" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$BUILD_DIR" --parallel "${CORVELLE_JOBS:-$(nproc)}"
