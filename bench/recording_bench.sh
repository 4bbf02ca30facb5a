#!/usr/bin/env bash
# Recording benchmark, one run on a private Xvfb (1920x1080) and PulseAudio:
#   - SECONDS (default 60) of a full-screen animated client (ffmpeg's testsrc2 at 60 fps in an SDL window)
#     recorded by `corvelle -rectest`: frames in screen.mov (goal 60 x SECONDS +- 2, no drops) and CPU
#     time against `ffmpeg -f x11grab ... -c:v libx265 -preset ultrafast` at our bit rate (goal <= 1.2x),
#     also printed against libx264 ultrafast (not a goal: libx265 costs several times libx264);
#   - the same with a still display: CPU against ffmpeg's x265 grab of it (goal <= 0.3x).
# The self-test's schedule adds 2.5 s of idle start-up and a pause of zero length at the end.
# Usage: bench/recording_bench.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-${CORVELLE_BUILD_DIR:-build}}"
BIN="$(realpath "$BUILD/bin/corvelle")"
SECS="${RECBENCH_SECONDS:-60}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/corvelle-rec-bench-XXXXXX")"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" -m 700 "$XDG_RUNTIME_DIR"

mkfifo "$WORK/fd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$WORK/fd" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 display <"$WORK/fd"
export DISPLAY=":$display"
pulseaudio -n --daemonize=no --exit-idle-time=-1 -L "module-null-sink sink_name=speakers" \
  -L "module-null-source source_name=testmic" -L "module-native-protocol-unix socket=$WORK/pulse.sock" >/dev/null 2>&1 &
pids+=($!)
sleep 1.5
export PULSE_SERVER="unix:$WORK/pulse.sock"
pactl set-default-sink speakers && pactl set-default-source testmic

timed() { # timed NAME CMD... -> $WORK/NAME.time holds "wall user sys"
    local name="$1"; shift
    /usr/bin/time -f "%e %U %S" -o "$WORK/$name.time" "$@" >"$WORK/$name.log" 2>&1 || true
}
cpu() { tail -1 "$WORK/$1.time" | awk '{print $2 + $3}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ours() { # ours NAME: a self-test take of SECS seconds; prints its frame count
    local out="$WORK/$1.out"
    timed "$1" timeout $((SECS + 20)) "$BIN" -rectest "$out" "$SECS" "$SECS" 0 || true
    # The application stays up after the test; timeout ends it once the take is saved.
    local bundle; bundle="$(cat "$out")"
    ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 \
        "$bundle/screen.mov"
}
grab() { # grab NAME CODEC...
    local name="$1"; shift
    timed "$name" ffmpeg -y -f x11grab -framerate 60 -video_size 1920x1080 -i "$DISPLAY" -t "$SECS" "$@" "$WORK/$name.mov"
}

animate() {
    ffmpeg -loglevel error -re -f lavfi -i "testsrc2=size=1920x1080:rate=60" -f sdl -window_fullscreen 1 anim </dev/null >/dev/null 2>&1 &
    anim=$!
    pids+=($anim)
    sleep 2
}

animate
frames=$(ours animated)
grab x265 -c:v libx265 -preset ultrafast -x265-params bframes=0:keyint=120 -b:v 12441600
grab x264 -c:v libx264 -preset ultrafast -b:v 12441600
kill "$anim"
sleep 1
ours still >/dev/null
grab x265still -c:v libx265 -preset ultrafast -x265-params bframes=0:keyint=120 -b:v 12441600

# How many different pictures the client showed (ffmpeg's grab keeps every tick; mpdecimate drops the
# repeats): a loaded machine makes the client itself draw fewer than 60 a second.
shown=$(ffmpeg -v error -i "$WORK/x264.mov" -vf mpdecimate=hi=1:lo=1:frac=0 -f null -vsync vfr - -stats 2>&1 \
    | grep -o 'frame= *[0-9]*' | tail -1 | grep -o '[0-9]*' || echo "?")
# The held last frame at the end and the pause of zero length add a frame or two.
echo "animated ${SECS}s: frames $frames (expected $((SECS * 60)) +- 2; the client showed $shown different pictures to ffmpeg's grab)"
echo "animated CPU: ours $(cpu animated) s, ffmpeg x265 $(cpu x265) s, ratio $(ratio "$(cpu animated)" "$(cpu x265)") (goal <= 1.2)"
echo "animated CPU against ffmpeg x264: $(cpu x264) s, ratio $(ratio "$(cpu animated)" "$(cpu x264)")"
echo "still CPU: ours $(cpu still) s, ffmpeg x265 $(cpu x265still) s, ratio $(ratio "$(cpu still)" "$(cpu x265still)") (goal <= 0.3)"
