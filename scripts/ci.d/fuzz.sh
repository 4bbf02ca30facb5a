#!/usr/bin/env bash
# Fuzzes the readers of project.json, events.json, events.jsonl, transcript.json and preset files with libFuzzer in its
# own clang build (the core instrumented for coverage, ASan and UBSan), seeded from the test fixtures.
# Known crash inputs in fuzz/regressions/ are replayed first. Runs at most 60 seconds in total.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/fuzz_build.sh
BUILD_DIR="$FUZZ_BUILD_DIR"
FUZZ_SECONDS="${CORVELLE_FUZZ_SECONDS:-55}"

build_fuzz_target storage_readers_fuzz

FUZZER="$BUILD_DIR/fuzz/storage_readers_fuzz"
CORPUS="$BUILD_DIR/fuzz-corpus/storage_readers"
mkdir -p "$CORPUS"
# The first byte of an input picks the reader: 0 project.json, 1 events.json, 2 events.jsonl, 3 transcript.json,
# 4 a look preset file.
seed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } >"$CORPUS/seed-$1-$(basename "$2")"; }
for f in tests/data/storage/project*.json; do seed 0 "$f"; done
seed 1 tests/data/storage/events.json
seed 2 tests/data/storage/events.jsonl
seed 3 tests/data/storage/transcript.json
for f in tests/data/storage/preset*.json; do seed 4 "$f"; done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen

shopt -s nullglob
regressions=(fuzz/regressions/storage_readers/*)
if [ ${#regressions[@]} -gt 0 ]; then
  "$FUZZER" "${regressions[@]}"
fi
"$FUZZER" -max_total_time="$FUZZ_SECONDS" -timeout=10 -max_len=65536 \
  -artifact_prefix="$BUILD_DIR/fuzz-" "$CORPUS" 2>&1 | tail -n 20
status=${PIPESTATUS[0]}
exit "$status"
