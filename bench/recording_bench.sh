#!/usr/bin/env bash
# Recording benchmark, one run on a private Xvfb (RECBENCH_SIZE, default 1920x1080) and PulseAudio:
#   - SECONDS (default 60) of a full-screen animated client (ffmpeg's testsrc2 at 60 fps in an SDL window)
#     recorded by `corvelle -rectest`: grabs (goal 60 x SECONDS +- 2, none dropped idle, at most 0.5 %
#     under RECBENCH_LOAD busy loops) and CPU time per encoded frame against `ffmpeg -f x11grab` with the
#     same encoder and settings (libx264; goal <= 1.0x). Per encoded frame, because a take that drops
#     half its frames would otherwise look cheaper;
#   - the same with a still display: CPU against ffmpeg's grab of it (goal <= 0.3x);
#   - sync: a client flashing the screen white and beeping every 5 s for SECONDS; the offset between
#     each flash in screen.mov and its beep in system.m4a varies by less than one frame (16.7 ms);
#   - kill: a take killed (-rectest's crash, _Exit) 10.5 s after its clock started keeps at least 9.5 s
#     of picture and sound.
# The recorder's own count says how many 1/60 s grabs the take made and dropped: the file holds fewer
# frames than grabs where the client showed the same picture twice (unchanged grabs are not written).
# The self-test's schedule adds 2.5 s of idle start-up and a pause of zero length at the end.
# CPU is the process's own (user + system), the recorder's read when its take is saved; the machine's
# load average is printed with the figures.
# Usage: bench/recording_bench.sh [build dir]   (RECBENCH_PARTS="cpu still sync kill" picks parts,
#   RECBENCH_SIZE=WxH the screen, RECBENCH_LOAD=N busy loops during the takes, RECBENCH_SECONDS,
#   RECBENCH_BIN a binary). The goals hold at 1920x1080 and 2560x1440 for 60 s and 3840x2160 for 20 s,
#   idle and at RECBENCH_LOAD=8.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-${CORVELLE_BUILD_DIR:-build}}"
BIN="$(realpath "${RECBENCH_BIN:-$BUILD/bin/corvelle}")"
SIZE="${RECBENCH_SIZE:-1920x1080}"
LOAD="${RECBENCH_LOAD:-0}"
W="${SIZE%x*}"; H="${SIZE#*x}"
BITRATE=$(( W * H * 60 / 10 )); [ "$BITRATE" -lt 12000000 ] && BITRATE=12000000
# The recorder's settings: 4:2:0, libx264 at its preset, no B-frames, an IDR every 2 s, the bit rate.
PRESET=$(grep -o 'videoPreset = "[a-z]*"' app/recording/track_writer.h | cut -d'"' -f2)
CODEC=(-pix_fmt yuv420p -c:v libx264 -preset "$PRESET" -bf 0 -force_key_frames 'expr:gte(t,n_forced*2)' -b:v "$BITRATE")
CODEC_NAME="x264 $PRESET"
SECS="${RECBENCH_SECONDS:-60}"
PARTS="${RECBENCH_PARTS:-cpu still sync kill}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/corvelle-rec-bench-XXXXXX")"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" -m 700 "$XDG_RUNTIME_DIR"

mkfifo "$WORK/fd"
Xvfb -displayfd 3 -screen 0 "${SIZE}x24" -nolisten tcp 3>"$WORK/fd" >/dev/null 2>&1 &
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
frames_in() { ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
per_frame() { awk -v c="$1" -v f="$2" 'BEGIN { printf "%.2f", (f > 0 ? 1000 * c / f : 0) }'; } # ms of CPU per frame
busy=()
load_on() { for _ in $(seq 1 "$LOAD"); do (while :; do :; done) & busy+=($!); pids+=($!); done; }
load_off() { for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done; busy=(); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ours() { # ours NAME: a self-test take of SECS seconds; prints its frame count and the recorder's counts
    local out="$WORK/$1.out"
    # The application stays up after the test and opens the take in the editor: its CPU time is read
    # once the take is saved (start-up and the self-test's idle start included), then it is ended.
    local start=$SECONDS
    "$BIN" -rectest "$out" "$SECS" "$SECS" 0 >"$WORK/$1.log" 2>&1 &
    local app=$!
    while [ ! -s "$out" ] && kill -0 "$app" 2>/dev/null && [ $((SECONDS - start)) -lt $((SECS + 60)) ]; do sleep 0.05; done
    awk -v hz="$(getconf CLK_TCK)" -v wall=$((SECONDS - start)) '{ print wall, $14 / hz, $15 / hz }' "/proc/$app/stat" >"$WORK/$1.time" || true
    kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true
    local bundle; bundle="$(cat "$out")"
    echo "$bundle" >"$WORK/$1.bundle"
    local packets
    packets=$(frames_in "$bundle/screen.mov")
    echo "$packets" >"$WORK/$1.frames"
    echo "$packets in the file; $(grep -o 'screen frames: .*' "$WORK/$1.log" | tail -1)"
}
newest_bundle() { ls -td "$HOME"/Videos/Wendlow/*.corvelle | head -1; }
grab() { # grab NAME CODEC...
    local name="$1"; shift
    timed "$name" ffmpeg -y -f x11grab -framerate 60 -video_size "$SIZE" -i "$DISPLAY" -t "$SECS" "$@" "$WORK/$name.mov"
    frames_in "$WORK/$name.mov" >"$WORK/$name.frames"
}

animate() {
    ffmpeg -loglevel error -re -f lavfi -i "testsrc2=size=$SIZE:rate=60" -f sdl -window_fullscreen 1 anim </dev/null >/dev/null 2>&1 &
    anim=$!
    pids+=($anim)
    sleep 2
}

if [[ " $PARTS " == *" cpu "* ]]; then
animate
load_on
frames=$(ours animated)
grab ffanim "${CODEC[@]}"
load_off
kill "$anim"
sleep 1
# How many different pictures the client showed (ffmpeg's grab keeps every tick; mpdecimate drops the
# repeats): a loaded machine makes the client itself draw fewer than 60 a second.
shown=$(ffmpeg -v error -i "$WORK/ffanim.mov" -vf mpdecimate=hi=1:lo=1:frac=0 -f null -vsync vfr - -stats 2>&1 \
    | grep -o 'frame= *[0-9]*' | tail -1 | grep -o '[0-9]*' || echo "?")
# ffmpeg's own grabs: the ticks it filled by repeating its last grab (dup) were not grabbed, so under
# the same load the two recorders' grab rates compare.
ff_stats=$(tr '\r' '\n' <"$WORK/ffanim.log" | grep 'frame=' | tail -1 | sed 's/= */=/g')
ff_grabs=$(awk -v line="$ff_stats" 'BEGIN { n = split(line, f, " "); for (i = 1; i <= n; i++) { split(f[i], kv, "="); v[kv[1]] = kv[2] }
    print v["frame"] - v["dup"] + v["drop"] }')
ours_pf=$(per_frame "$(cpu animated)" "$(cat "$WORK/animated.frames")")
ff_pf=$(per_frame "$(cpu ffanim)" "$(cat "$WORK/ffanim.frames")")
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$SIZE $CODEC_NAME, load $LOAD, animated ${SECS}s: frames $frames (grabs expected $((SECS * 60)) +- 2; the client showed $shown different pictures to ffmpeg's grab; ffmpeg grabbed $ff_grabs times)"
echo "animated CPU: ours $(cpu animated) s for $(cat "$WORK/animated.frames") frames = $ours_pf ms/frame; ffmpeg $(cpu ffanim) s for $(cat "$WORK/ffanim.frames") frames = $ff_pf ms/frame; ratio $(ratio "$ours_pf" "$ff_pf") (goal <= 1.0)"
# ffmpeg encodes every tick, the client's repeats too (nearly free to encode); the recorder writes only
# changed grabs. Per different picture the two do the same work.
if [ "$shown" != "?" ] && [ "$shown" -gt 0 ]; then
    echo "animated CPU per different picture: ours $(per_frame "$(cpu animated)" "$(cat "$WORK/animated.frames")") ms, ffmpeg $(per_frame "$(cpu ffanim)" "$shown") ms, ratio $(ratio "$ours_pf" "$(per_frame "$(cpu ffanim)" "$shown")")"
fi
fi

if [[ " $PARTS " == *" still "* ]]; then
    ours still >/dev/null
    grab ffstill "${CODEC[@]}"
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "still CPU: ours $(cpu still) s, ffmpeg $(cpu ffstill) s, ratio $(ratio "$(cpu still)" "$(cpu ffstill)") (goal <= 0.3)"
fi

if [[ " $PARTS " == *" sync "* ]]; then
    # White for 0.1 s and a 1 kHz beep for 0.1 s at every multiple of 5 s, from one paced process; the
    # beep is gated per sample (a filter's enable option would act per 1024-sample frame, moving the
    # onset by up to 21 ms).
    ffmpeg -loglevel error -re -f lavfi -i "color=c=black:s=$SIZE:r=60,drawbox=c=white:t=fill:enable='lt(mod(t\,5)\,0.1)'" \
        -re -f lavfi -i "aevalsrc='if(lt(mod(t\,5)\,0.1)\,0.5*sin(2*PI*1000*t)\,0)':s=48000:n=480" \
        -map 0:v -f sdl -window_fullscreen 1 flash -map 1:a -f pulse -buffer_duration 20 default </dev/null >/dev/null 2>&1 &
    flasher=$!
    pids+=($flasher)
    sleep 2
    ours sync >/dev/null
    kill "$flasher"
    bundle="$(cat "$WORK/sync.bundle")"
    # Flash onsets: the first frame of each bright run; beep onsets: the end of each silence.
    ffprobe -v error -f lavfi -i "movie=$bundle/screen.mov,signalstats" -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG \
        -of csv=p=0 | awk -F, '{ bright = $2 > 128; if (bright && !was) print $1; was = bright }' >"$WORK/flashes"
    ffmpeg -v info -i "$bundle/system.m4a" -af silencedetect=n=-40dB:d=1 -f null - 2>&1 \
        | grep -o 'silence_end: [0-9.]*' | awk '{print $2}' >"$WORK/beeps"
    awk 'NR == FNR { beep[n++] = $1; next }
        { best = ""; for (i = 0; i < n; i++) { d = beep[i] - $1; if (best == "" || (d * d) < best * best) best = d }
          if (best != "" && best * best < 1) { print best; count++ } }' "$WORK/beeps" "$WORK/flashes" >"$WORK/offsets"
    awk -v secs="$SECS" '{ v = $1 * 1000; if (NR == 1 || v < lo) lo = v; if (NR == 1 || v > hi) hi = v; sum += v; list = list sprintf(" %.1f", v) }
        END { if (NR == 0) { print "sync: no flash and beep pairs found"; exit }
              printf "sync offsets (ms):%s\n", list
              printf "sync %ss: %d flash/beep pairs, offset %.1f ms on average, from %.1f to %.1f ms: varies %.1f ms = %.2f frames (goal < 1 frame)\n",
                     secs, NR, sum / NR, lo, hi, hi - lo, (hi - lo) / (1000 / 60) }' "$WORK/offsets"
fi

if [[ " $PARTS " == *" kill "* ]]; then
    animate
    timed kill timeout 60 "$BIN" -rectest "$WORK/kill.out" 30 30 0 10.5 || true
    kill "$anim"
    crashed="$(newest_bundle)"
    for track in screen.mov system.m4a; do
        last=$(ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 "$crashed/$track" \
            | awk -F, '{ e = $1 + $2; if (e > m) m = e } END { printf "%.3f", m }')
        echo "kill at 10.5 s: $track readable to $last s, lost $(awk -v l="$last" 'BEGIN { printf "%.3f", 10.5 - l }') s (goal <= 1)"
    done
fi
