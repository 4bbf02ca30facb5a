#!/usr/bin/env bash
# ThreadSanitizer check of the frame road's threads: two compositors rendering from one scene box
# while the main thread swaps scenes, plus the compositor's cancellation and failure paths.
# Builds only the test program it runs, into its own build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${CORVELLE_TSAN_BUILD_DIR:-build-tsan}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_SANITIZE=thread \
  -DCORVELLE_BUILD_APP=OFF -DCORVELLE_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "${CORVELLE_JOBS:-4}" --target test_core_render
export TSAN_OPTIONS="suppressions=$PWD/scripts/ci.d/tsan.supp halt_on_error=1 second_deadlock_stack=1"
export QT_QPA_PLATFORM=offscreen
"$BUILD_DIR/tests/test_core_render" --gtest_filter='VideoCompositor*'
