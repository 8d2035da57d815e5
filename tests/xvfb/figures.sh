#!/usr/bin/env bash
# Figures of the real program under Xvfb, measured and printed, one a line: processor use idle
# on the title menu and during the wave animation, the time from the start to the first title
# frame, the peak memory of a short run, and the wall time of the whole-lesson replay. Nothing
# is asserted; the script fails only when a figure cannot be taken.
# Usage: figures.sh BUILD_DIR DATA_DIR [SECONDS]
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR [SECONDS]" >&2
  exit 2
fi
. "$(dirname "$0")/lib.sh"
lib_need Xvfb xdotool xwininfo xprop import convert compare cc awk pgrep /usr/bin/time
lib_init "$1" "$2"
seconds=${3:-10}
starts=3

helper first_pixel
start_display
title_reference

missing=0
# Prints a figure, or notes that it could not be taken.
figure() {
  if [ -n "$2" ]; then
    echo "$1: $2"
  else
    echo "$1: not measured" >&2
    missing=$((missing + 1))
  fi
}

# (a) idle on the title menu, the pointer resting over the window.
start_program
idle=""
if find_window && await_title; then
  point_at 320 200
  sleep 1
  idle=$(cpu_share "$seconds")
fi
stop_program
figure "idle CPU on the title menu" "$idle"

# (b) the wave animation from the deepest hypocentre, where the waves run longest.
start_program
waves=""
if find_window && await_title; then
  click_at 100 350
  sleep 1.5
  click_at 635 393
  sleep 1
  kill -0 "$app_pid" 2>/dev/null && waves=$(cpu_share "$seconds")
fi
stop_program
figure "CPU during the wave animation" "$waves"

# (c) from the exec to the first frame whose top bevel, at logical (20, 5), is blue.
times=()
for _ in $(seq $((starts + 2))); do
  [ "${#times[@]}" -lt "$starts" ] || break
  start_program
  if shown=$("$tmp/first_pixel" "$app_pid" 20 5 0000FF 20); then
    times+=("$(ms_between "$started" "$shown")")
  fi
  stop_program
done
startup=""
if [ "${#times[@]}" -eq "$starts" ]; then
  mapfile -t sorted < <(printf "%s\n" "${times[@]}" | sort -n)
  startup="${sorted[$((starts / 2))]} ms (median of $starts starts: ${sorted[*]} ms)"
fi
figure "start-up to the first title frame" "$startup"

# (d) peak memory of a short run: start, the title, the end button; time(1) reports it.
(cd "$data" && exec /usr/bin/time -v -o "$tmp/time.txt" "$program" >"$tmp/app.out" \
  2>"$tmp/app.err") &
timer=$!
track "$timer"
peak=""
for _ in $(seq 50); do
  app_pid=$(pgrep -P "$timer" || true)
  [ -n "$app_pid" ] && break
  sleep 0.1
done
if [ -n "$app_pid" ] && track "$app_pid" && find_window && await_title; then
  click_at 545 350
  for _ in $(seq 200); do
    kill -0 "$timer" 2>/dev/null || break
    sleep 0.1
  done
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/time.txt" 2>/dev/null || true)
  if [ -n "$kib" ]; then
    peak=$(awk -v k="$kib" 'BEGIN { printf "%.1f MiB maximum resident set size (%d KiB)", k / 1024, k }')
  fi
fi
app_pid=""
figure "peak memory of a short run (start, title, end button)" "$peak"

# (e) the whole-lesson replay's own figure.
lesson=$("$build/tests/replay_tests" --gtest_filter=Lesson.FromTheFirstClickToTheFarewell |
  sed -n 's/^whole lesson: //p' || true)
figure "whole-lesson replay" "$lesson"

echo "measured under Xvfb at 1920x1080, the window at scale ${scale:-?}, on $(nproc) cores"
[ "$missing" -eq 0 ]
