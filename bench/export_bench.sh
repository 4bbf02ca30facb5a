#!/usr/bin/env bash
# Export benchmark, one run: prints every ratio, SSIM difference and peak-memory figure of the exporter
# against plain ffmpeg on the same machine.
#   - cores one ffmpeg/libx264 instance keeps busy (CPU time / wall time)
#   - edge-to-edge export of a 20 s 1080p60 fixture against `ffmpeg -i screen.mov` to H.264 veryfast at our
#     bit rate, in EXPORT_BENCH_PAIRS (5) alternating pairs: median and range of the wall-time ratio (goal
#     <= 0.8), CPU-time ratio and peak memory (goal < 1.5 GB), SSIM against the source (goal: at most
#     0.003 below ffmpeg's), with the load average of the shared machine
#   - the same fixture with the default look, zoom, cursor and a camera bubble: real-time factor
#     (goal >= 1) and ratio to the edge-to-edge export (goal <= 1.3)
#   - peak memory of each export (goal < 2.5 GB)
#   - GIF of 10 s at 15 fps against ffmpeg's palettegen/paletteuse of the same frames: SSIM and size ratio
#     (goals: SSIM at least ffmpeg's, size at most 1.2 times)
# Usage: bench/export_bench.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-${CORVELLE_BUILD_DIR:-build}}"
BIN="$BUILD/bin/corvelle"
MAKE="$BUILD/bench/bench_export"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/corvelle-export-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

timed() { # timed NAME CMD... -> $WORK/NAME.time holds "wall user sys maxrss_kb"
    local name="$1"; shift
    /usr/bin/time -f "%e %U %S %M" -o "$WORK/$name.time" "$@" >"$WORK/$name.log" 2>&1
}
wall() { awk '{print $1}' "$WORK/$1.time"; }
cpu() { awk '{print $2 + $3}' "$WORK/$1.time"; }
rss_mb() { awk '{printf "%.0f", $4 / 1024}' "$WORK/$1.time"; }
ssim() { # ssim DISTORTED REFERENCE -> All value, frames paired by their index (GIF delays are rounded to
    # centiseconds, which would otherwise pair some frames with their neighbours)
    local index="setpts=N/(100*TB)"
    ffmpeg -v error -i "$1" -i "$2" -lavfi "[0:v]${index}[a];[1:v]${index}[b];[a][b]ssim=stats_file=-" -f null - 2>/dev/null \
        | awk '{for (i = 1; i <= NF; i++) if ($i ~ /^All:/) {split($i, a, ":"); s += a[2]; n++}} END {printf "%.5f", s / n}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

echo "fixture: 20 s 1080p60 H.264 screen recording (no B-frames, key frame every 2 s, BT.709), 48 kHz mic"
# Drawn in RGB and converted once, as a screen recorder's frames are, so every colour lies in gamut.
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=60:duration=20,format=rgb24" \
    -vf "scale=out_color_matrix=bt709:flags=bicubic+accurate_rnd,format=yuv420p" \
    -c:v libx264 -preset veryfast -bf 0 -g 120 -b:v 12M -colorspace bt709 -color_primaries bt709 -color_trc bt709 "$WORK/screen.mov"
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" -c:a aac -b:a 128k "$WORK/mic.m4a"
ffmpeg -v error -f lavfi -i "testsrc=size=1280x720:rate=30:duration=20" -c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p "$WORK/camera.mov"
"$MAKE" --make-bundle "$WORK/edge.corvelle" edge "$WORK"
"$MAKE" --make-bundle "$WORK/full.corvelle" full "$WORK"
"$MAKE" --make-bundle "$WORK/gif.corvelle" gif "$WORK"
BITRATE=25200000

PAIRS="${EXPORT_BENCH_PAIRS:-5}"
median() { sort -g | awk '{v[NR] = $1} END {if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m}'; }
span() { sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.3f-%.3f", lo, hi}'; }
load() { awk '{print $1}' /proc/loadavg; }

echo
echo "== edge-to-edge export (output reproduces the source) against plain ffmpeg (one decode and one"
echo "   libx264 instance, veryfast, ${BITRATE} bit/s), $PAIRS alternating pairs; load average $(load) on $(nproc) cores"
: >"$WORK/pairs"
for i in $(seq 1 "$PAIRS"); do
    # Alternate who goes first, so a change of load between the two runs of a pair evens out.
    if ((i % 2)); then order="ffmpeg edge"; else order="edge ffmpeg"; fi
    for who in $order; do
        if [ "$who" = ffmpeg ]; then
            timed ffmpeg ffmpeg -v error -y -i "$WORK/screen.mov" -map 0:v -c:v libx264 -preset veryfast -b:v "$BITRATE" "$WORK/ffmpeg.mp4"
        else
            timed edge "$BIN" -export "$WORK/edge.corvelle" "$WORK/edge.mp4"
        fi
    done
    echo "$(ratio "$(wall edge)" "$(wall ffmpeg)") $(ratio "$(cpu edge)" "$(cpu ffmpeg)") $(rss_mb edge) $(rss_mb ffmpeg) $(wall edge) $(wall ffmpeg)" >>"$WORK/pairs"
    echo "pair $i: ours $(wall edge) s, ffmpeg $(wall ffmpeg) s, wall ratio $(ratio "$(wall edge)" "$(wall ffmpeg)"), CPU ratio $(ratio "$(cpu edge)" "$(cpu ffmpeg)"), peak memory $(rss_mb edge) MB against $(rss_mb ffmpeg) MB, load $(load)"
done
cat "$WORK/edge.log"
column() { awk -v c="$1" '{print $c}' "$WORK/pairs"; }
echo "wall-time ratio ours/ffmpeg: median $(column 1 | median), range $(column 1 | span) (goal <= 0.8)"
echo "CPU-time ratio ours/ffmpeg: median $(column 2 | median), range $(column 2 | span)"
mb() { awk '{printf "%.0f", $1}'; }
echo "peak memory: ours median $(column 3 | median | mb) MB, range $(column 3 | sort -g | head -1)-$(column 3 | sort -g | tail -1) MB; ffmpeg median $(column 4 | median | mb) MB (goal: ours < 1536 MB)"
echo "ffmpeg cores busy (last run): $(ratio "$(cpu ffmpeg)" "$(wall ffmpeg)")"
S_OURS=$(ssim "$WORK/edge.mp4" "$WORK/screen.mov")
S_FF=$(ssim "$WORK/ffmpeg.mp4" "$WORK/screen.mov")
echo "SSIM against the source: ours $S_OURS, ffmpeg $S_FF, difference $(awk -v a="$S_FF" -v b="$S_OURS" 'BEGIN {printf "%.5f", a - b}') (goal <= 0.003)"

echo
echo "== default look, zoom, cursor and camera bubble"
timed full "$BIN" -export "$WORK/full.corvelle" "$WORK/full.mp4"
cat "$WORK/full.log"
echo "ours wall $(wall full) s for 20 s: real-time factor $(ratio 20 "$(wall full)") (goal >= 1), peak memory $(rss_mb full) MB, load $(load)"
echo "ratio to the edge-to-edge export: $(ratio "$(wall full)" "$(wall edge)") (goal <= 1.3)"
echo "peak memory goal: < 2560 MB"

echo
echo "== GIF, 10 s at 15 fps, 960x540"
timed gif "$BIN" -export "$WORK/gif.corvelle" "$WORK/ours.gif"
cat "$WORK/gif.log"
# The frames the GIF shows, as our renderer draws them at 960x540 and 15 fps, losslessly: both GIFs
# are measured against these.
"$MAKE" --dump-gif-frames "$WORK/gif.corvelle" "$WORK/gif.rgb"
ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 960x540 -r 15 -i "$WORK/gif.rgb" -c:v ffv1 "$WORK/ref.mkv"
rm -f "$WORK/gif.rgb"
timed ffgif ffmpeg -v error -y -i "$WORK/ref.mkv" -filter_complex "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse" "$WORK/ffmpeg.gif"
G_OURS=$(ssim "$WORK/ours.gif" "$WORK/ref.mkv")
G_FF=$(ssim "$WORK/ffmpeg.gif" "$WORK/ref.mkv")
SZ_OURS=$(stat -c %s "$WORK/ours.gif")
SZ_FF=$(stat -c %s "$WORK/ffmpeg.gif")
echo "GIF SSIM: ours $G_OURS, ffmpeg $G_FF, difference $(awk -v a="$G_OURS" -v b="$G_FF" 'BEGIN {printf "%+.5f", a - b}') (goal >= 0)"
echo "GIF size: ours $SZ_OURS B, ffmpeg $SZ_FF B, ratio $(ratio "$SZ_OURS" "$SZ_FF") (goal <= 1.2)"
echo "GIF wall: ours $(wall gif) s, peak memory $(rss_mb gif) MB"
