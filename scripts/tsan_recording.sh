#!/usr/bin/env bash
# ThreadSanitizer check of the recording engine's start and stop: a stop 0, 50 and 500 ms into a start
# that waits on a sound server which never answers (the start worker, the sound and grab threads and the
# GUI thread's teardown), and ordinary takes through to their finished files (capture, writer and
# encoder threads), one with system sound (the sound server's thread into the audio writer). Builds only
# the one test program it runs, with the application, into its own build folder, and runs it on its own
# X server. The rig starts its sound servers as child processes after threads exist, which
# ThreadSanitizer refuses by default (die_after_fork).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${CORVELLE_TSAN_APP_BUILD_DIR:-build-tsan-app}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLE_SANITIZE=thread \
  -DCORVELLE_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "${CORVELLE_JOBS:-4}" --target test_app_recording_x11
export TSAN_OPTIONS="suppressions=$PWD/scripts/ci.d/tsan.supp halt_on_error=1 second_deadlock_stack=1 die_after_fork=0"
bash tests/support/run_x11_test.sh "$BUILD_DIR/tests/test_app_recording_x11" \
  --gtest_filter='RecordingRig.AStopDuringTheStartCancelsItSafely:RecordingRig.GreenRecordsGreenAndALaterChangeStaysLater:RecordingRig.SystemSound*'
