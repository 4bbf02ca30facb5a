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

run_fuzz_target storage_readers_fuzz "$CORPUS" "$FUZZ_SECONDS" "$BUILD_DIR/fuzz-"
