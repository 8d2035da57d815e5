#!/usr/bin/env bash
# Runs the real program in a window under its own Xvfb and checks it through XTEST input:
# the title matches the replay's snapshot pixel for pixel, Alt+Enter toggles full screen, the
# end button and closing the window end it with status 0, it runs without a sound device, and
# without a display it says so on one line.
# Usage: run_xvfb_tests.sh BUILD_DIR DATA_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
data=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
program=$build/potoran
replay=$build/potoran-replay
for tool in Xvfb xdotool xwininfo xprop xmessage import convert compare cc; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
[ -x "$program" ] && [ -x "$replay" ] || { echo "build $build has no potoran" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

passed=0
failed=0
skipped=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }
skip() { echo "SKIP $1: $2"; skipped=$((skipped + 1)); }

# The server, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY
screen_w=1920
screen_h=1080

# A window manager, for full screen; closing works without one.
if command -v openbox >/dev/null; then
  mkdir -p "$tmp/home"
  HOME=$tmp/home openbox >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

cc -O -Wall -o "$tmp/close_window" "$here/close_window.c" -lX11

# The reference: the title screen as the headless run shows it.
printf 'wait 3000\nsnap %s\n' "$tmp/reference.png" >"$tmp/title.script"
(cd "$data" && "$replay" "$tmp/title.script" >/dev/null)
[ -s "$tmp/reference.png" ] || { echo "the replay made no snapshot" >&2; exit 1; }

# Starts the program from the data folder with extra environment "$@"; sets app_pid.
start_program() {
  (cd "$data" && exec env "$@" "$program" >"$tmp/app.out" 2>"$tmp/app.err") &
  app_pid=$!
}

# The program's visible window titled ポトラン, within 15 s; sets win.
find_window() {
  win=""
  local w
  for _ in $(seq 150); do
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "ポトラン" ]; then
        win=$w
        return 0
      fi
    done
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The window's position and size on the screen: sets wx, wy, ww, wh.
geometry() {
  local info
  info=$(xwininfo -id "$win")
  wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  ww=$(awk '/Width:/ {print $2}' <<<"$info")
  wh=$(awk '/Height:/ {print $2}' <<<"$info")
}

# The whole scale and the letterbox offset of the picture in the window: sets scale, ox, oy.
layout() {
  geometry
  scale=$((ww / 640 < wh / 400 ? ww / 640 : wh / 400))
  ox=$(((ww - 640 * scale) / 2))
  oy=$(((wh - 400 * scale) / 2))
}

# Moves the desktop pointer to logical pixel ($1, $2), at the middle of its block of pixels.
point_at() {
  layout
  xdotool mousemove $((wx + ox + $1 * scale + scale / 2)) $((wy + oy + $2 * scale + scale / 2))
}

# The cursor is parked at logical (630, 390); this corner is left out of the comparison.
mask='rectangle 628,388 639,399'

# Captures the window as 640x400 logical pixels into $1.
capture() {
  layout
  [ "$scale" -ge 1 ] || return 1
  import -window "$win" "$tmp/shot.png" 2>/dev/null || return 1
  convert "$tmp/shot.png" -crop "$((640 * scale))x$((400 * scale))+$ox+$oy" +repage \
    -sample 640x400! -alpha off "$1"
}

# Differing pixels between the window and the reference outside the cursor's corner.
difference() {
  capture "$tmp/logical.png" || { echo 999999; return; }
  convert "$tmp/logical.png" -fill magenta -draw "$mask" "$tmp/a.png"
  convert "$tmp/reference.png" -alpha off -fill magenta -draw "$mask" "$tmp/b.png"
  compare -metric AE "$tmp/a.png" "$tmp/b.png" null: 2>&1 || true
}

# Waits up to 20 s for the window to match the reference; prints the last difference. The
# pointer is parked first, unless $1 is "still": then it must already be there.
title_matches() {
  local d=""
  for _ in $(seq 40); do
    [ "${1:-}" = still ] || point_at 630 390
    sleep 0.3
    d=$(difference)
    [ "$d" = "0" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "$d"
  return 1
}

# True when the last capture differs from the reference in the cursor's corner.
cursor_in_corner() {
  [ -s "$tmp/logical.png" ] || return 1
  convert "$tmp/logical.png" -crop 12x12+628+388 +repage "$tmp/corner_a.png" || return 1
  convert "$tmp/reference.png" -alpha off -crop 12x12+628+388 +repage "$tmp/corner_b.png" || return 1
  local d
  d=$(compare -metric AE "$tmp/corner_a.png" "$tmp/corner_b.png" null: 2>&1 || true)
  [ -n "$d" ] && [ "$d" != "0" ]
}

# Waits up to $1 seconds for the program to end; sets status (-1 when it did not end).
await_end() {
  status=-1
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      status=0
      wait "$app_pid" || status=$?
      app_pid=""
      return 0
    fi
    sleep 0.1
  done
  stop_program
  return 1
}

# Ends a program that did not end by itself: a window close first, which SDL takes for a quit.
stop_program() {
  kill "$app_pid" 2>/dev/null || true
  for _ in $(seq 20); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

click_end_button() {
  point_at 545 350
  sleep 0.3
  xdotool click 1
}

# 1-3: the title, full screen and back, the end button.
start_program
if ! find_window; then
  fail "window" "no window titled ポトラン appeared"
  await_end 1 || true
else
  pass "window titled ポトラン"
  if d=$(title_matches); then
    pass "title matches the replay snapshot"
  else
    fail "title" "$d pixels differ from the replay snapshot"
  fi

  # The cursor is drawn where the pointer is: the corner differs from the reference there.
  if cursor_in_corner; then
    pass "cursor drawn at the pointer"
  else
    fail "cursor" "no cursor at logical (630, 390)"
  fi

  if [ -z "$wm_pid" ]; then
    skip "full screen" "no window manager (openbox) installed"
  else
    # The pointer stays parked, so that afterwards the cursor must come back to the same pixel.
    geometry
    before="${ww}x${wh}+${wx}+${wy}"
    xdotool key alt+Return
    full=""
    for _ in $(seq 50); do
      geometry
      [ "${ww}x${wh}+${wx}+${wy}" = "${screen_w}x${screen_h}+0+0" ] && { full=yes; break; }
      sleep 0.1
    done
    xdotool key alt+Return
    back=""
    for _ in $(seq 50); do
      geometry
      [ "${ww}x${wh}+${wx}+${wy}" = "$before" ] && { back=yes; break; }
      sleep 0.1
    done
    if [ -n "$full" ] && [ -n "$back" ]; then
      pass "Alt+Enter toggles full screen"
    else
      fail "full screen" "full=${full:-no} back=${back:-no}, now ${ww}x${wh}+${wx}+${wy}"
    fi
    if d=$(title_matches still); then
      pass "picture and cursor back after full screen"
    else
      fail "redraw" "$d pixels differ after leaving full screen"
    fi
  fi

  # Covered by another window and uncovered: the picture is drawn again though nothing changed.
  xmessage -geometry "${screen_w}x${screen_h}+0+0" cover >/dev/null 2>&1 &
  cover_pid=$!
  sleep 1
  kill "$cover_pid" 2>/dev/null || true
  wait "$cover_pid" 2>/dev/null || true
  if d=$(title_matches still); then
    pass "picture drawn again when uncovered"
  else
    fail "expose" "$d pixels differ after being covered"
  fi

  click_end_button
  if await_end 20 && [ "$status" -eq 0 ]; then
    pass "end button ends with status 0"
  else
    fail "end button" "status $status"
  fi
fi

# 4: closing the window as a window manager does.
start_program
if find_window && title_matches >/dev/null; then
  "$tmp/close_window" "$win"
  if await_end 10 && [ "$status" -eq 0 ]; then
    pass "closing the window ends with status 0"
  else
    fail "close" "status $status"
  fi
else
  fail "close" "no title screen"
  await_end 1 || true
fi

# 5: no sound device at all.
: >"$tmp/empty.conf"
start_program SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$tmp/empty.conf" AUDIODEV=nonexistent
if find_window && d=$(title_matches); then
  click_end_button
  if await_end 20 && [ "$status" -eq 0 ]; then
    pass "runs and ends without a sound device"
  else
    fail "no sound" "status $status"
  fi
else
  fail "no sound" "no title screen (${d:-no window})"
  await_end 1 || true
fi

# 6: no display.
set +e
(cd "$data" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" >"$tmp/nodisplay.out" \
  2>"$tmp/nodisplay.err")
code=$?
set -e
lines=$(wc -l <"$tmp/nodisplay.err")
if [ "$code" -ne 0 ] && [ "$code" -ne 124 ] && [ "$lines" -eq 1 ] && [ -s "$tmp/nodisplay.err" ]; then
  pass "no display: one line on stderr, status $code"
else
  fail "no display" "status $code, $lines lines on stderr: $(head -c 300 "$tmp/nodisplay.err")"
fi

if [ "$skipped" -gt 0 ]; then
  echo "$passed passed, $failed failed, $skipped skipped"
else
  echo "$passed passed, $failed failed"
fi
[ "$failed" -eq 0 ]
