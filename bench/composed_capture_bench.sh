#!/usr/bin/env bash
# The composed screen grab against the root grab (bench/app_composed_capture_bench.cpp) at 1920x1080 and
# 2560x1440, each on a private Xvfb with openbox and picom; goal: composed <= 1.3x root per frame. The
# root grab is also timed with the pixel hash the capture takes of every root grab (a composed screen
# needs none: its damage tells what changed).
# Usage: bench/composed_capture_bench.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-${CORVELLE_BUILD_DIR:-build}}"
BIN="$(realpath "$BUILD/bench/bench_app_composed_capture")"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/corvelle-composed-bench-XXXXXX")"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
for size in 1920x1080 2560x1440; do
    mkfifo "$WORK/fd-$size"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$WORK/fd-$size" >/dev/null 2>&1 &
    xvfb=$!
    pids+=($xvfb)
    read -r -t 20 display <"$WORK/fd-$size"
    DISPLAY=":$display" openbox >/dev/null 2>&1 &
    wm=$!
    pids+=($wm)
    DISPLAY=":$display" picom --backend xrender --config /dev/null >/dev/null 2>&1 &
    cm=$!
    pids+=($cm)
    sleep 2
    echo "$size, load average $(cut -d' ' -f1-3 /proc/loadavg):"
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$BIN" --benchmark_format=console 2>/dev/null \
        | awk '/Grab/ { name = $1; sub(/\/min_time.*/, "", name); t[name] = $2; print }
            END { if (t["rootGrab"] > 0) printf "composed / root: %.2f all drawn, %.2f a quarter drawn (goal <= 1.3)\n",
                      t["composedGrab/100"] / t["rootGrab"], t["composedGrab/25"] / t["rootGrab"]
                  if (t["rootGrabHashed"] > 0) printf "composed / root with its hash: %.2f all drawn, %.2f a quarter drawn\n",
                      t["composedGrab/100"] / t["rootGrabHashed"], t["composedGrab/25"] / t["rootGrabHashed"] }'
    kill "$cm" "$wm" "$xvfb" 2>/dev/null || true
    wait "$cm" "$wm" "$xvfb" 2>/dev/null || true
done
