#!/usr/bin/env bash
# Runs one test program on its own X server: Xvfb on a free display (-displayfd), the openbox window
# manager, QT_QPA_PLATFORM=xcb. CORVELLE_XVFB_SCREEN picks the screen: empty for 1920x1200, "dual" for
# two 1920x1080 monitors side by side, or WxH. Both servers are stopped by pid when the program ends.
set -uo pipefail

screen="${CORVELLE_XVFB_SCREEN:-}"
geometry="1920x1200x24"
case "$screen" in
  "") ;;
  dual) geometry="3840x1080x24" ;;
  *) geometry="${screen}x24" ;;
esac

fifo_dir="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$fifo_dir"
}
trap cleanup EXIT

mkfifo "$fifo_dir/fd"
Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$fifo_dir/fd" >"$fifo_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 20 display <"$fifo_dir/fd" || true
if [ -z "$display" ]; then
  echo "run_x11_test: Xvfb did not start" >&2
  cat "$fifo_dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb

if [ "$screen" = "dual" ]; then
  xrandr --setmonitor A 1920/508x1080/286+0+0 screen >/dev/null
  xrandr --setmonitor B 1920/508x1080/286+1920+0 none >/dev/null
fi

openbox --sm-disable >"$fifo_dir/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it has set its check window on the root.
for _ in $(seq 1 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  sleep 0.05
done

"$@"
status=$?
exit $status
