#!/usr/bin/env bash
# Runs the real program in a window under its own Xvfb and checks it through XTEST input:
# the title matches the replay's snapshot pixel for pixel, the window loads no OpenGL, Alt+Enter
# toggles full screen, resizing and a burst of a thousand events leave the picture exact, the
# end button and closing the window end it with status 0, both its titles (WM_NAME and
# _NET_WM_NAME) read ポトラン whatever the locale, it runs without a sound device, without a
# display it says so on one line, and --colours=cud shows the title as the replay's "colours cud"
# does (a value it does not take: one line on stderr and status 2).
# Usage: run_xvfb_tests.sh BUILD_DIR DATA_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/lib.sh"
lib_need Xvfb xdotool xwininfo xprop xmessage import convert compare cc
lib_init "$1" "$2"
screen_w=1920
screen_h=1080

# The display, with a window manager for full screen; closing works without one.
start_display
helper close_window
title_reference

# True when the last capture differs from the title in the cursor's corner.
cursor_in_corner() {
  [ -s "$tmp/now.png" ] || return 1
  convert "$tmp/now.png" -crop 12x12+628+388 +repage "$tmp/corner_a.png" || return 1
  convert "$tmp/title.png" -alpha off -crop 12x12+628+388 +repage "$tmp/corner_b.png" || return 1
  local d
  d=$(differing "$tmp/corner_a.png" "$tmp/corner_b.png")
  [ -n "$d" ] && [ "$d" != "0" ]
}

# Waits up to 5 s for the window to stand at $1 (WxH+X+Y); false when it does not.
await_geometry() {
  local _
  for _ in $(seq 50); do
    geometry
    [ "${ww}x${wh}+${wx}+${wy}" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# 1-3: the title, full screen and back, the end button.
start_program
if ! find_window; then
  fail "window" "no window titled ポトラン appeared"
  await_end 1 || true
else
  pass "window titled ポトラン"
  if await_title; then
    pass "title matches the replay snapshot"
  else
    fail "title" "$title_diff pixels differ from the replay snapshot"
  fi

  # A 640x400 picture needs no OpenGL (its software driver alone is tens of megabytes).
  gl=$(gl_libraries)
  if [ -z "$gl" ]; then
    pass "no OpenGL library mapped"
  else
    fail "OpenGL" "mapped: $(tr '\n' ' ' <<<"$gl")"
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
    await_geometry "${screen_w}x${screen_h}+0+0" && full=yes
    xdotool key alt+Return
    back=""
    await_geometry "$before" && back=yes
    if [ -n "$full" ] && [ -n "$back" ]; then
      pass "Alt+Enter toggles full screen"
    else
      fail "full screen" "full=${full:-no} back=${back:-no}, now ${ww}x${wh}+${wx}+${wy}"
    fi
    if await_title still; then
      pass "picture and cursor back after full screen"
    else
      fail "redraw" "$title_diff pixels differ after leaving full screen"
    fi
  fi

  # Covered by another window and uncovered: the picture is drawn again though nothing changed.
  xmessage -geometry "${screen_w}x${screen_h}+0+0" cover >/dev/null 2>&1 &
  cover_pid=$!
  sleep 1
  kill "$cover_pid" 2>/dev/null || true
  wait "$cover_pid" 2>/dev/null || true
  if await_title still; then
    pass "picture drawn again when uncovered"
  else
    fail "expose" "$title_diff pixels differ after being covered"
  fi

  # Resized to the smallest whole scale and back: the picture exact at each.
  resized=""
  for size in 640x400 1280x800; do
    xdotool windowsize "$win" "${size%x*}" "${size#*x}"
    geometry
    await_geometry "${size}+${wx}+${wy}" && await_title || break
    resized="$resized $size"
  done
  if [ "$resized" = " 640x400 1280x800" ]; then
    pass "picture exact after resizing to 640x400 and back to 1280x800"
  else
    fail "resize" "exact only at:${resized:- none} ($title_diff pixels differ, ${ww}x${wh})"
  fi

  # A thousand events at once: it takes them all, Alt+Enter still switches, and the title is
  # drawn exactly again. (An Alt+Enter that reached the window manager instead, while the
  # window was changing, can leave it at full screen.)
  burst 1000 11
  sleep 1
  geometry
  if [ "${ww}x${wh}" = "${screen_w}x${screen_h}" ]; then
    xdotool key alt+Return
    sleep 1
  fi
  xdotool windowsize "$win" 1280 800
  geometry
  title_diff=""
  if kill -0 "$app_pid" 2>/dev/null && await_geometry "1280x800+${wx}+${wy}" && await_title; then
    pass "picture exact after a burst of 1000 events"
  else
    fail "burst" "${title_diff:-no title} after a burst of 1000 events, window ${ww}x${wh}"
  fi

  click_at 545 350
  if await_end 20 && [ "$status" -eq 0 ]; then
    pass "end button ends with status 0"
  else
    fail "end button" "status $status"
  fi
fi

# 4: the title as every reader sees it, WM_NAME too (window managers, task bars and xdotool read
# it), whether the program starts in the C locale or a UTF-8 one and whatever the reader's locale.
title_problems() {
  local prop value got reader
  for prop in WM_NAME _NET_WM_NAME; do
    value=$(LC_ALL=C.UTF-8 xprop -id "$win" "$prop" 2>&1)
    [ "${value#*= }" = '"ポトラン"' ] || echo "$value;"
  done
  for reader in C C.UTF-8; do
    got=$(LC_ALL=$reader xdotool search --name '^ポトラン$' 2>/dev/null || true)
    grep -qx "$win" <<<"$got" || echo "xdotool search --name in $reader found '${got//$'\n'/ }';"
  done
}
for locale in C C.UTF-8; do
  start_program LC_ALL="$locale" LANG="$locale"
  if ! find_window; then
    fail "titles, $locale start" "no window titled ポトラン"
  elif problems=$(title_problems) && [ -z "$problems" ]; then
    pass "WM_NAME and _NET_WM_NAME read ポトラン, $locale start"
  else
    fail "titles, $locale start" "$problems"
  fi
  stop_program
done

# 5: closing the window as a window manager does.
start_program
if find_window && await_title; then
  "$tmp/close_window" "$win"
  if await_end 10 && [ "$status" -eq 0 ]; then
    pass "closing the window ends with status 0"
  else
    fail "close" "status $status"
  fi
else
  fail "close" "$(title_missing)"
  await_end 1 || true
fi

# 6: no sound device at all.
: >"$tmp/empty.conf"
start_program SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$tmp/empty.conf" AUDIODEV=nonexistent
if find_window && await_title; then
  click_at 545 350
  if await_end 20 && [ "$status" -eq 0 ]; then
    pass "runs and ends without a sound device"
  else
    fail "no sound" "status $status"
  fi
else
  fail "no sound" "$(title_missing)"
  await_end 1 || true
fi

# 7: --pointer-keys: the arrows move the program's pointer and the desktop's with it, Space
# clicks, Enter still answers a notice; an option the program does not know is refused.
# The logical pixel under the desktop pointer: sets lx, ly.
pointer_logical() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  layout
  lx=$(((X - wx - ox) / scale))
  ly=$(((Y - wy - oy) / scale))
}
# The top bevel's colour in a capture: the title's blue, or the notice's green.
bevel() {
  capture "$tmp/bevel.png" && convert "$tmp/bevel.png" -crop 1x1+300+5 -depth 8 txt:- |
    grep -o '#[0-9A-F]\{6\}' | head -1
}
program_args=(--pointer-keys)
start_program
program_args=()
if find_window && await_title; then
  # On " グラフにしよう" the mouse may still move the pointer; then the keys take it on.
  point_at 340 350
  sleep 0.3
  xdotool key --delay 50 Left Left Down shift+Up shift+Right
  sleep 0.5
  pointer_logical
  if [ "$lx,$ly" = "346,343" ]; then
    pass "pointer keys: the arrows move 1 pixel, with Shift 8, the desktop pointer too"
  else
    fail "pointer keys" "pointer at $lx,$ly after Left Left Down Shift+Up Shift+Right from 340,350"
  fi
  xdotool key space
  seen=""
  for _ in $(seq 30); do
    seen=$(bevel || true)
    [ "$seen" = "#00FF00" ] && break
    sleep 0.2
  done
  if [ "$seen" = "#00FF00" ]; then
    pass "pointer keys: Space clicks the graph entry, whose notice comes up"
  else
    fail "pointer keys: Space" "the top bevel reads ${seen:-nothing}, not the notice's green"
  fi
  xdotool key Return
  title_diff=""
  if await_title; then
    pass "pointer keys: Enter answers the notice as ever"
  else
    fail "pointer keys: Enter" "$(title_missing)"
  fi
  stop_program
else
  fail "pointer keys" "$(title_missing)"
  await_end 1 || true
fi
set +e
(cd "$data" && timeout 20 "$program" --pointer-key >"$tmp/option.out" 2>"$tmp/option.err")
code=$?
set -e
if [ "$code" -eq 2 ] && [ "$(wc -l <"$tmp/option.err")" -eq 1 ] &&
  grep -q -- '--pointer-key ' "$tmp/option.err"; then
  pass "an unknown option is refused with status 2 and one line"
else
  fail "unknown option" "status $code: $(head -c 300 "$tmp/option.err")"
fi

# 8: no display.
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

# 8: the colour-vision-safe colours, against the replay's snapshot in them.
cp "$tmp/title.png" "$tmp/title_standard.png"
printf 'colours cud\nwait 3000\nsnap %s\n' "$tmp/title.png" >"$tmp/title_cud.script"
run_replay "$tmp/title_cud.script"
if [ "$(differing "$tmp/title.png" "$tmp/title_standard.png")" = "0" ]; then
  fail "--colours=cud" "the replay's title in colours cud is the standard one"
else
  win=""
  started=$(now)
  (cd "$data" && exec "$program" --colours=cud >"$tmp/app.out" 2>"$tmp/app.err") &
  app_pid=$!
  if find_window && await_title; then
    pass "--colours=cud: title matches the replay's colours cud snapshot"
  else
    fail "--colours=cud" "$(title_missing)"
  fi
  stop_program
fi
cp "$tmp/title_standard.png" "$tmp/title.png"
set +e
(cd "$data" && timeout 20 "$program" --colours=red >"$tmp/colours.out" 2>"$tmp/colours.err")
code=$?
set -e
lines=$(wc -l <"$tmp/colours.err")
if [ "$code" -eq 2 ] && [ "$lines" -eq 1 ] && grep -q -- '--colours' "$tmp/colours.err"; then
  pass "--colours=red refused: one line on stderr, status 2"
else
  fail "--colours=red" "status $code, $lines lines on stderr: $(head -c 300 "$tmp/colours.err")"
fi

finish
