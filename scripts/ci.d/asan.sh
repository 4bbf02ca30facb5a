#!/usr/bin/env bash
# AddressSanitizer check of the decoding and conversion of pictures: the frame and export roads (what -snap
# and -export run) over screen and camera recordings of small and odd sizes, whose rows libswscale writes in
# whole blocks past their end, so any write outside a buffer ends the run. Builds only the core and the one
# test program it runs, into its own build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${CORVELLE_ASAN_BUILD_DIR:-build-asan}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_SANITIZE=address \
  -DCORVELLE_BUILD_APP=OFF -DCORVELLE_BUILD_BENCH=OFF -DCORVELLE_WERROR="${CORVELLE_WERROR:-ON}" >/dev/null
cmake --build "$BUILD_DIR" --parallel "${CORVELLE_JOBS:-4}" --target test_core_render
# Leak reports stay off: the libraries keep their caches to the end of the program.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export QT_QPA_PLATFORM=offscreen
"$BUILD_DIR/tests/test_core_render" --gtest_filter='OddSizedMedia.*'
