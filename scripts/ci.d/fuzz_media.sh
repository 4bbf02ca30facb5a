#!/usr/bin/env bash
# Fuzzes the media layer's decoding and picture conversion with libFuzzer, in the clang build that fuzz.sh
# configures (the core instrumented for coverage, ASan and UBSan). Seeded with screen and camera movies of
# small and odd sizes, in MOV and MP4, H.264 and HEVC: widths that are no multiple of 16 are where
# libswscale writes past a row's end. Known crash inputs in fuzz/regressions/media_reader/ are replayed first.
# Runs at most about 40 seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/fuzz_build.sh
BUILD_DIR="$FUZZ_BUILD_DIR"
FUZZ_SECONDS="${CORVELLE_MEDIA_FUZZ_SECONDS:-30}"

build_fuzz_target media_reader_fuzz

CORPUS="$BUILD_DIR/fuzz-corpus/media_reader"
mkdir -p "$CORPUS"
seed() { # seed WIDTH HEIGHT CONTAINER CODEC
    local out="$CORPUS/seed-$1x$2-$4.$3" format=yuv420p
    [ -e "$out" ] && return 0
    if [ $(($1 % 2)) -ne 0 ] || [ $(($2 % 2)) -ne 0 ]; then format=yuv444p; fi
    ffmpeg -v error -y -f lavfi -i "testsrc2=s=$1x$2:r=10:d=0.3" -c:v "$4" -pix_fmt "$format" \
        -x265-params log-level=error -f "$3" "$out"
}
for size in 2x2 4x4 6x6 8x8 12x12 24x24 40x40 6x7 12x13 40x31 1002x702 360x640; do
    seed "${size%x*}" "${size#*x}" mov libx264
done
for size in 2x2 12x9 24x18 40x31; do
    seed "${size%x*}" "${size#*x}" mp4 libx264
done
seed 1002 702 mov libx265
seed 66 34 mp4 libx265

run_fuzz_target media_reader_fuzz "$CORPUS" "$FUZZ_SECONDS" "$BUILD_DIR/fuzz-media-"
