#!/usr/bin/env bash
# The program's CPU use while it idles on the title menu under Xvfb: user and system time over
# 10 s, as a percentage of one core. A figure to read, not a test.
# Usage: idle_cpu.sh BUILD_DIR DATA_DIR [SECONDS]
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR [SECONDS]" >&2
  exit 2
fi
program=$(cd "$1" && pwd)/potoran
data=$(cd "$2" && pwd)
seconds=${3:-10}
[ -x "$program" ] || { echo "no $program" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY

(cd "$data" && exec "$program" >"$tmp/app.out" 2>"$tmp/app.err") &
app_pid=$!
win=""
for _ in $(seq 150); do
  win=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window appeared" >&2; exit 1; }

# The title animation is over by then; the pointer rests over the window.
sleep 4
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
  'BEGIN { printf "idle CPU on the title menu: %.2f %% of one core over %.1f s\n", 100 * t / hz / (e - s), e - s }'
