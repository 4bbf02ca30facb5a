#!/usr/bin/env bash
# How well the screen writer's encoder keeps screen content at the screen track's bit rate, per libx264
# preset, beside libx265 ultrafast: SSIM (the "All" figure, 4:2:0) against the source and CPU per frame.
# The source is a page of text with a side bar, a tool bar and coloured buttons, shown still for 2 s
# and then scrolled at 400 px/s, 2560x1440 at 60 fps; every encoder gets the recorder's settings (no
# B-frames, an IDR every 2 s, the 60 fps bit rate, slice threads for libx264, two frame threads for
# libx265). The fastest preset within 0.002 of libx265 ultrafast's SSIM is the one the recorder uses.
# Usage: bench/recording_preset_bench.sh   (PRESETBENCH_SECONDS, default 8; PRESETBENCH_PRESETS)
set -euo pipefail
cd "$(dirname "$0")/.."
SECS="${PRESETBENCH_SECONDS:-8}"
PRESETS="${PRESETBENCH_PRESETS:-ultrafast superfast veryfast}"
W=2560; H=1440; PAGE=6000
BITRATE=$(( W * H * 60 / 10 ))
WORK="$(mktemp -d "${TMPDIR:-/tmp}/corvelle-preset-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

fold -w 170 docs/architecture.md | sed -n 1,210p >"$WORK/body.txt"
grep -o '[A-Za-z][A-Za-z_/.]*' docs/architecture.md | awk 'length > 6 && n++ < 120' >"$WORK/side.txt"
buttons=""
for i in $(seq 0 11); do
    buttons+="drawbox=x=$((440 + i * 170)):y=20:w=150:h=44:c=0x$(printf '%02x%02x%02x' $((40 + i * 17)) $((200 - i * 11)) $((90 + i * 13))):t=fill,"
done
ffmpeg -v error -f lavfi -i "color=c=white:s=${W}x${PAGE}" -frames:v 1 -vf \
    "drawbox=x=0:y=0:w=400:h=$PAGE:c=0xe8e8ec:t=fill,drawbox=x=400:y=0:w=$((W - 400)):h=84:c=0x2b2d31:t=fill,${buttons}\
drawtext=fontfile=$FONT:textfile=$WORK/side.txt:x=24:y=110:fontsize=17:line_spacing=14:fontcolor=0x303036,\
drawtext=fontfile=$FONT:textfile=$WORK/body.txt:x=440:y=120:fontsize=19:line_spacing=8:fontcolor=black" \
    "$WORK/page.png"
# The scrolling screen, the same every time it is made.
SOURCE="movie=$WORK/page.png,loop=loop=-1:size=1,setpts=N/60/TB,fps=60,crop=$W:$H:0:'if(lt(t,2),0,min((t-2)*400,$PAGE-$H))',format=yuv420p,trim=duration=$SECS"

measure() { # measure NAME CODEC... -> "ssim cpu-ms-per-frame"
    local name="$1"; shift
    /usr/bin/time -f "%U %S" -o "$WORK/$name.time" ffmpeg -v error -y -f lavfi -i "$SOURCE" "$@" -b:v "$BITRATE" -bf 0 \
        -force_key_frames 'expr:gte(t,n_forced*2)' "$WORK/$name.mov"
    local cpu; cpu=$(awk '{print $1 + $2}' "$WORK/$name.time")
    local ssim
    ssim=$(ffmpeg -v info -i "$WORK/$name.mov" -f lavfi -i "$SOURCE" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 \
        | grep -o 'All:[0-9.]*' | tail -1 | cut -d: -f2)
    awk -v s="$ssim" -v c="$cpu" -v f=$((SECS * 60)) 'BEGIN { printf "%s %.1f", s, 1000 * c / f }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
read -r ref ref_cpu <<<"$(measure x265 -c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=0:rc-lookahead=2:frame-threads=2)"
echo "libx265 ultrafast: SSIM $ref, $ref_cpu ms CPU/frame (this includes making the source)"
chosen=""
for preset in $PRESETS; do
    read -r ssim cpu <<<"$(measure "x264-$preset" -c:v libx264 -preset "$preset" -thread_type slice -threads 8)"
    verdict=$(awk -v s="$ssim" -v r="$ref" 'BEGIN { print (s >= r - 0.002 ? "within 0.002" : "below") }')
    echo "libx264 $preset: SSIM $ssim ($(awk -v s="$ssim" -v r="$ref" 'BEGIN { printf "%+.4f", s - r }')), $cpu ms CPU/frame: $verdict"
    [ -z "$chosen" ] && [ "$verdict" = "within 0.002" ] && chosen="$preset"
done
echo "fastest preset within 0.002 of libx265 ultrafast: ${chosen:-none of: $PRESETS}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
