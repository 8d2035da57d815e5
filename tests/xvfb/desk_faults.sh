#!/usr/bin/env bash
# Faults at the desk, on the real window under Xvfb:
#  - the window closed during the wave animation, the line tool's rubber band and a reading
#    tool: the program ends at once with status 0;
#  - a missing and a damaged map file: the program's own error screen, the message on the bottom
#    row and on stderr (a missing file named there with the folders tried), and a key press ends
#    it with the error's number as its status;
#  - an installed copy started from a folder without the map files: it finds its own;
#  - no sound device: the program starts and ends with nothing on stderr;
#  - the X server gone under the title menu: a non-zero status and one line on stderr;
#  - no display at all: the same.
# The cases that count lines on stderr run on SDL's silent dummy sound driver, so that what the
# sound library of this machine says about its devices does not mix in; the no-sound case checks
# that separately.
# Usage: desk_faults.sh BUILD_DIR DATA_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/lib.sh"
lib_need Xvfb xdotool xwininfo xprop import convert compare cc awk cmake
lib_init "$1" "$2"

close_limit_ms=1000

helper close_window
start_display
title_reference

# Pixels that differ between logical rectangle $1 (WxH+X+Y) of two captures.
region_difference() {
  convert "$2" -crop "$1" +repage "$tmp/ra.png"
  convert "$3" -crop "$1" +repage "$tmp/rb.png"
  differing "$tmp/ra.png" "$tmp/rb.png"
}

# Closes the window as a window manager does and checks that the program ends within
# close_limit_ms with status 0.
close_and_check() {
  local what=$1 t0 elapsed
  t0=$(now)
  "$tmp/close_window" "$win" || true
  if await_end 10; then
    elapsed=$(ms_between "$t0" "$ended")
    if [ "$status" -eq 0 ] && [ "$elapsed" -le "$close_limit_ms" ]; then
      pass "$what: closing the window ends it with status 0 in ${elapsed} ms"
    else
      fail "$what" "status $status after ${elapsed} ms; stderr: $(head -c 300 "$tmp/app.err" | tr '\n' ' ')"
    fi
  else
    fail "$what" "still running 10 s after the window was closed"
  fi
}

# Menu, then the simulation's waiting screen.
to_simulation() {
  click_at 100 350
  sleep 1.5
}

# From the title: F10 in the simulation finishes it, back on the title; then the graph section.
to_graph() {
  to_simulation
  xdotool key F10
  await_title || return 1
  click_at 280 350
  sleep 1.2
}

# The line tool from the graph section; true when its rubber band follows the pointer.
to_rubber_band() {
  click_at 585 200
  sleep 0.8
  point_at 200 200
  sleep 0.3
  capture "$tmp/band1.png"
  point_at 450 60
  sleep 0.3
  capture "$tmp/band2.png"
  [ "$(region_difference 450x210+60+30 "$tmp/band1.png" "$tmp/band2.png")" != "0" ]
}

# Places one line's end at logical ($1, $2) and confirms it with 決定.
place_line() {
  click_at "$1" "$2"
  sleep 0.6
  click_at 150 15
  sleep 1.6
}

# 1a: during the wave animation, seen spreading in the cross-section.
start_program
reached=""
if find_window && await_title; then
  to_simulation
  click_at 400 300
  sleep 2
  capture "$tmp/waves1.png"
  sleep 0.7
  capture "$tmp/waves2.png"
  [ "$(region_difference 585x190+50+205 "$tmp/waves1.png" "$tmp/waves2.png")" != "0" ] &&
    reached=yes
fi
if [ -n "$reached" ]; then
  close_and_check "wave animation"
else
  fail "wave animation" "no waves spreading"
  stop_program
fi

# 1b: the rubber band of the line tool.
start_program
if find_window && await_title && to_graph && to_rubber_band; then
  close_and_check "rubber band"
else
  fail "rubber band" "the line tool's rubber band was not reached"
  stop_program
fi

# 1c: the time axis reading tool; its readout follows the pointer along the axis.
start_program
reached=""
if find_window && await_title && to_graph && to_rubber_band; then
  place_line 300 100
  place_line 450 150
  click_at 585 287
  sleep 1
  if await_title; then
    click_at 430 350
    sleep 1
    click_at 585 110
    sleep 1.5
    point_at 200 240
    sleep 0.3
    capture "$tmp/read1.png"
    point_at 400 240
    sleep 0.3
    capture "$tmp/read2.png"
    [ "$(region_difference 300x48+336+320 "$tmp/read1.png" "$tmp/read2.png")" != "0" ] && reached=yes
  fi
fi
if [ -n "$reached" ]; then
  close_and_check "reading tool"
else
  fail "reading tool" "the time axis reading tool was not reached"
  stop_program
fi

# 2: a missing and a damaged map file in a folder of their own. The simulation stops on the
# error screen: the bottom text row black with the message in white, nothing else changed
# there, until a key press ends the program with the error's number.
printf 'wait 1500\nclick 100 350\nwait 1500\nsnap %s\n' "$tmp/normal.png" >"$tmp/normal.script"
run_replay "$tmp/normal.script"

# The distinct colours in logical rectangle $1 of capture $2, sorted, on one line.
colours() {
  convert "$2" -crop "$1" +repage -depth 8 -unique-colors txt:- |
    awk 'NR > 1 { print toupper($3) }' | sort | tr '\n' ' ' | sed 's/ $//'
}

map_fault() {
  local what=$1 code=$2 message=$3 folder=$tmp/$1
  mkdir -p "$folder"
  cp "$data/TIzu.SAT" "$data/TIzu.RGB" "$folder/"
  if [ "$what" = missing ]; then
    rm "$folder/TIzu.SAT"
  else
    truncate -s 100 "$folder/TIzu.SAT"
  fi
  start_in "$folder" SDL_AUDIODRIVER=dummy
  if ! find_window || ! await_title; then
    fail "$what map" "$(title_missing)"
    stop_program
    return
  fi
  to_simulation
  sleep 1
  capture "$tmp/error.png"
  # The band: black, with white only in the message's cells.
  local width band message_colours beyond normal
  width=$(($(printf '%s' "$message" | iconv -f UTF-8 -t CP932 | wc -c) * 8))
  band=$(colours 640x16+0+384 "$tmp/error.png")
  message_colours=$(colours "${width}x16+0+384" "$tmp/error.png")
  beyond=$(colours "$((640 - width))x16+${width}+384" "$tmp/error.png")
  normal=$(region_difference 640x16+0+384 "$tmp/error.png" "$tmp/normal.png")
  if kill -0 "$app_pid" 2>/dev/null && [ "$band" = "#000000 #FFFFFF" ] &&
    [ "$message_colours" = "#000000 #FFFFFF" ] && [ "$beyond" = "#000000" ] &&
    [ "$normal" != 0 ]; then
    pass "$what map: error screen, message on the bottom row, waiting"
  else
    fail "$what map: error screen" "alive=$(kill -0 "$app_pid" 2>/dev/null && echo yes || echo no)\
 band=[$band] message=[$message_colours] right of it=[$beyond] differing from normal=$normal"
  fi
  sleep 1
  if ! kill -0 "$app_pid" 2>/dev/null; then
    fail "$what map: key" "ended before a key was pressed"
    await_end 1 || true
    return
  fi
  local t0
  t0=$(now)
  xdotool key space
  if await_end 10; then
    local elapsed lines
    elapsed=$(ms_between "$t0" "$ended")
    lines=$(wc -l <"$tmp/app.err")
    if [ "$status" -eq "$code" ] && [ "$elapsed" -le "$close_limit_ms" ]; then
      pass "$what map: a key ends it with status $code"
    else
      fail "$what map: status" "$status after ${elapsed} ms (wanted $code)"
    fi
    # A missing file is named, with the folders it was looked for in, on the line before.
    local want=$message
    [ "$what" = missing ] && want="potoran: map file TIzu.SAT not found in the current directory \
$folder nor in $(dirname "$build")/share/potoran"$'\n'"$message"
    if [ "$(cat "$tmp/app.err")" = "$want" ]; then
      pass "$what map: stderr is ${want//$'\n'/ | }"
    else
      fail "$what map: stderr" "$lines lines: $(head -c 300 "$tmp/app.err")"
    fi
  else
    fail "$what map: key" "still running 10 s after a key press"
  fi
}

map_fault missing 53 "ファイルが見つかりません(ERR=53)"
map_fault damaged 5 "引数が許される範囲ではありません(ERR=5)"

# An installed copy (cmake --install to a prefix of its own) started from a folder without the
# map files reads them from its prefix's share/potoran: the map strip as the replay shows it.
installed_copy() {
  local prefix=$tmp/prefix elsewhere=$tmp/elsewhere diff="" _
  mkdir -p "$elsewhere"
  if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    fail "installed copy" "cmake --install: $(tail -n 3 "$tmp/install.log")"
    return
  fi
  program=$prefix/bin/potoran
  start_in "$elsewhere" SDL_AUDIODRIVER=dummy
  program=$build/potoran
  if ! find_window || ! await_title; then
    fail "installed copy" "$(title_missing)"
    stop_program
    return
  fi
  to_simulation
  for _ in $(seq 10); do
    capture "$tmp/installed.png" && diff=$(region_difference 544x60+96+141 "$tmp/installed.png" \
      "$tmp/normal.png")
    [ "$diff" = 0 ] && break
    sleep 0.5
  done
  if [ "$diff" = 0 ] && kill -0 "$app_pid" 2>/dev/null && [ ! -s "$tmp/app.err" ]; then
    pass "installed copy started in another folder shows the map from $prefix/share/potoran"
  else
    fail "installed copy" "map strip: ${diff:-no capture} pixels differ; stderr: \
$(head -c 300 "$tmp/app.err")"
  fi
  stop_program
}
installed_copy

# 3: no sound device: ALSA with no devices configured.
: >"$tmp/empty.conf"
start_program SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$tmp/empty.conf"
if find_window && await_title; then
  click_at 545 350
  if await_end 20 && [ "$status" -eq 0 ] && [ ! -s "$tmp/app.err" ]; then
    pass "no sound device: runs and ends with status 0, nothing on stderr"
  else
    fail "no sound device" "status $status, $(wc -l <"$tmp/app.err") lines on stderr: $(head -c 300 \
      "$tmp/app.err")"
  fi
else
  fail "no sound device" "$(title_missing)"
  stop_program
fi

# 4: the X server goes away under the title menu (last, as it takes the display with it).
start_program SDL_AUDIODRIVER=dummy
if find_window && await_title; then
  kill "$xvfb_pid" 2>/dev/null || true
  if await_end 10; then
    lines=$(wc -l <"$tmp/app.err")
    if [ "$status" -ne 0 ] && [ "$status" -lt 128 ] && [ "$lines" -eq 1 ]; then
      pass "display lost: status $status, one line on stderr"
    else
      fail "display lost" "status $status, $lines lines on stderr: $(head -c 400 "$tmp/app.err" |
        cat -A | tr '\n' ' ')"
    fi
  else
    fail "display lost" "still running 10 s after the X server went away"
  fi
else
  fail "display lost" "$(title_missing)"
  stop_program
fi
stop_display

# 5: no display at all.
set +e
(cd "$data" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" >"$tmp/nodisplay.out" \
  2>"$tmp/nodisplay.err")
code=$?
set -e
lines=$(wc -l <"$tmp/nodisplay.err")
if [ "$code" -ne 0 ] && [ "$code" -lt 124 ] && [ "$lines" -eq 1 ]; then
  pass "no display: status $code, one line on stderr"
else
  fail "no display" "status $code, $lines lines on stderr: $(head -c 300 "$tmp/nodisplay.err")"
fi

finish
