#!/usr/bin/env bash
# The window's resting waits and its whole-scale picture, under a 2600x1700 Xvfb:
# - waits: on the title, where nothing but input is due, a key and a click are each taken at
#   once after a rest; the clock of the hypocentre screen changes on every whole second of
#   the time of day; the farewell blinks and ends after its stay;
# - the picture: pixel for pixel the replay's title repeated at scales 1 to 4, with black
#   borders in a window of no whole scale and at full screen (Alt+Enter), and again exact when
#   back from full screen.
# Usage: rest_and_scale.sh BUILD_DIR DATA_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/lib.sh"
lib_need Xvfb xdotool xwininfo xprop import convert compare cc awk
lib_init "$1" "$2"
screen_w=2600
screen_h=1700
XVFB_SCREEN=${screen_w}x${screen_h}x24 start_display
helper watch_region
title_reference

# Waits up to 5 s for the window's client area to be $1 (WxH); false when it is not.
await_size() {
  local _
  for _ in $(seq 50); do
    geometry
    [ "${ww}x${wh}" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# The whole window against the title at its whole scale, centred, on black: the number of
# differing pixels. The pointer is parked on the window's top left corner, so the cursor stands
# at the picture's: both corners are left out.
window_diff() {
  layout
  import -window "$win" "$tmp/win.png" 2>/dev/null || { echo 999999; return; }
  local mask="rectangle 0,0 15,15 rectangle $ox,$oy $((ox + 12 * scale)),$((oy + 17 * scale))"
  convert "$tmp/title.png" -sample "$((640 * scale))x$((400 * scale))!" -background black \
    -gravity center -extent "${ww}x${wh}" -alpha off -fill magenta -draw "$mask" \
    "$tmp/expected.png"
  convert "$tmp/win.png" -alpha off -fill magenta -draw "$mask" "$tmp/got.png"
  differing "$tmp/got.png" "$tmp/expected.png"
}

# Waits up to 5 s for window_diff to be 0; sets diff.
await_exact() {
  local _
  for _ in $(seq 25); do
    diff=$(window_diff)
    [ "$diff" = 0 ] && return 0
    sleep 0.2
  done
  return 1
}

# Watches window region $1 (x,y,w,h) for 5 s while xdotool "${@:2}" is sent: true when it
# changed; sets sent and seen (the epoch times of the sending and of the change).
taken_at_once() {
  local region=$1 watcher
  shift
  "$tmp/watch_region" "$win" 5 "$region" >"$tmp/watch.out" &
  watcher=$!
  track "$watcher"
  sleep 0.3
  sent=$(now)
  xdotool "$@"
  wait "$watcher" || true
  seen=$(cat "$tmp/watch.out")
  [ "$seen" != none ]
}

# Parks the desktop pointer at the window's top left corner pixel.
park() {
  geometry
  xdotool mousemove "$wx" "$wy"
}

start_program
if ! find_window || ! await_title; then
  fail "title" "$(title_missing)"
else
  # 1: the picture at each whole scale, and in a window of none (1000x700: scale 1, borders).
  for size in 640x400 1280x800 1920x1200 2560x1600 1000x700; do
    xdotool windowsize "$win" "${size%x*}" "${size#*x}"
    park
    if await_size "$size" && await_exact; then
      pass "picture exact in a ${size} window"
    else
      fail "picture in a ${size} window" "${diff:-?} pixels differ (window ${ww}x${wh})"
    fi
  done

  # 2: full screen and back: at the largest whole scale with borders, then as before.
  if [ -z "$wm_pid" ]; then
    skip "full screen" "no window manager (openbox) installed"
  else
    xdotool windowsize "$win" 1280 800
    await_size 1280x800 || true
    # The pointer is parked once the window has its new place: before, it would be left
    # wherever the old corner was.
    diff=""
    xdotool key alt+Return
    if await_size "${screen_w}x${screen_h}" && park && await_exact; then
      pass "picture exact at full screen (scale 4, black borders)"
    else
      fail "full screen" "${diff:-?} pixels differ (window ${ww}x${wh}; $(focus_state))"
    fi
    diff=""
    xdotool key alt+Return
    if await_size 1280x800 && park && await_exact; then
      pass "picture exact back from full screen"
    else
      fail "back from full screen" "${diff:-?} pixels differ (window ${ww}x${wh}; $(focus_state))"
    fi
  fi

  # 3: on the title nothing but input is due: after a rest, a key (Alt+Enter, seen as the
  # window's own) and a click each end the wait at once.
  xdotool windowsize "$win" 1280 800
  await_size 1280x800 || true
  sleep 2
  layout
  if taken_at_once "$ox,$oy,$((640 * scale)),$((400 * scale))" key alt+Return; then
    pass "a key after a rest taken at once ($(ms_between "$sent" "$seen") ms)"
  else
    fail "key after a rest" "Alt+Enter not seen within 5 s ($(focus_state))"
  fi
  xdotool key alt+Return
  await_size 1280x800 || true
  sleep 2
  layout
  screen_of 100 350
  xdotool mousemove "$sx" "$sy"
  sleep 2
  if taken_at_once "$((ox + 60 * scale)),$((oy + 330 * scale)),$((140 * scale)),$((40 * scale))" click 1; then
    pass "a click after a rest taken at once ($(ms_between "$sent" "$seen") ms)"
  else
    fail "click after a rest" "the button not pressed within 5 s"
  fi

  # 4: the clock on the hypocentre screen (row 2, columns 2-9) changes on the whole seconds of
  # the time of day, with nothing else happening: three changes in a row, each soon after one.
  sleep 2
  screen_of 320 300
  xdotool mousemove "$sx" "$sy"
  sleep 1
  late=()
  for _ in 1 2 3; do
    "$tmp/watch_region" "$win" 2 "$((ox + 8 * scale)),$((oy + 16 * scale)),$((64 * scale)),$((16 * scale))" \
      >"$tmp/watch.out" || true
    seen=$(cat "$tmp/watch.out")
    [ "$seen" = none ] && { late+=(none); break; }
    late+=("$(awk -v t="$seen" 'BEGIN { printf "%d", (t - int(t)) * 1000 }')")
  done
  if [ "${#late[@]}" -eq 3 ] && [ "${late[0]}" != none ] &&
    printf '%s\n' "${late[@]}" | awk '$1 > 400 { bad = 1 } END { exit bad }'; then
    pass "the clock changes on each whole second (${late[*]} ms after it)"
  else
    fail "clock" "changes at ${late[*]} ms after the whole seconds (none: not within 2 s)"
  fi
  xdotool key F10
  sleep 1

  # 5: the farewell blinks and ends after its stay of about 2 s, the pointer left alone.
  screen_of 545 350
  xdotool mousemove "$sx" "$sy"
  sleep 0.5
  xdotool click 1
  "$tmp/watch_region" "$win" 5 "$((ox + 216 * scale)),$((oy + 160 * scale)),$((64 * scale)),$((16 * scale))" \
    >"$tmp/watch.out" || true
  shown=$(cat "$tmp/watch.out")
  "$tmp/watch_region" "$win" 2 "$((ox + 216 * scale)),$((oy + 160 * scale)),$((64 * scale)),$((16 * scale))" \
    >"$tmp/watch.out" 2>/dev/null || true
  blinked=$(cat "$tmp/watch.out")
  if await_end 10; then
    stay=$(ms_between "$shown" "$ended")
    if [ "$blinked" != none ] && [ "$stay" -ge 1500 ] && [ "$stay" -le 3500 ]; then
      pass "the farewell blinks and ends after its stay (${stay} ms)"
    else
      fail "farewell" "blink seen: ${blinked}; ended ${stay} ms after it was shown"
    fi
  else
    fail "farewell" "the program did not end"
  fi
fi
stop_program
finish
