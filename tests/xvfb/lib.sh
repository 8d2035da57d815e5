# Shared helpers of the desktop scripts: a private Xvfb with openbox, the program started in a
# folder, its window found by its process, logical 640x400 coordinates on the screen, captures,
# and the PASS/FAIL count. Sourced after `set -euo pipefail`; lib_init BUILD_DIR DATA_DIR first.
# KEEP_TMP=1 keeps the captures and logs.

lib_init() {
  build=$(cd "$1" && pwd)
  data=$(cd "$2" && pwd)
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  program=$build/potoran
  replay=$build/potoran-replay
  [ -x "$program" ] && [ -x "$replay" ] || { echo "build $build has no potoran" >&2; exit 2; }
  tmp=$(mktemp -d)
  xvfb_pid=""
  wm_pid=""
  app_pid=""
  win=""
  others=()
  passed=0
  failed=0
  skipped=0
  trap lib_cleanup EXIT
}

lib_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
  done
}

lib_cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
  local pid
  for pid in "${others[@]}"; do
    ours "$pid" && kill -KILL "$pid" 2>/dev/null || true
  done
  stop_display
  wait 2>/dev/null || true
  if [ -n "${KEEP_TMP:-}" ]; then
    echo "files kept in $tmp"
  else
    rm -rf "$tmp"
  fi
}

pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }
skip() { echo "SKIP $1: $2"; skipped=$((skipped + 1)); }

# The closing count (skips only when there were any); the script's status.
finish() {
  if [ "$skipped" -gt 0 ]; then
    echo "$passed passed, $failed failed, $skipped skipped"
  else
    echo "$passed passed, $failed failed"
  fi
  [ "$failed" -eq 0 ]
}

# Seconds since the epoch, to the microsecond.
now() { date +%s.%6N; }

# Nanoseconds the program's threads have run: the scheduler's own count, exact where the
# clock-tick figures of /proc/PID/stat miss short wake-ups.
cpu_ns() {
  cat /proc/"$app_pid"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f", n }'
}

# Processor use of the program over the next $1 s, as a percentage of one core.
cpu_share() {
  local before after t0 t1
  before=$(cpu_ns)
  t0=$(now)
  sleep "$1"
  after=$(cpu_ns)
  t1=$(now)
  awk -v n=$((after - before)) -v a="$t0" -v b="$t1" \
    'BEGIN { printf "%.2f %% of one core over %.1f s", 100 * n / 1e9 / (b - a), b - a }'
}

# Milliseconds from epoch time $1 to epoch time $2.
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

# Waits until file $1 is not empty, for at most $2 tenths of a second; false when it stays empty.
await_file() {
  local _
  for _ in $(seq "$2"); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  [ -s "$1" ]
}

# A new Xvfb on a display it picks itself (its screen $XVFB_SCREEN, 1920x1080x24 unless set), and
# openbox on it when installed, unless $1 is "bare"; false when Xvfb does not start.
start_display() {
  rm -f "$tmp/display"
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  local _
  await_file "$tmp/display" 100 || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$tmp/display")"
  unset WAYLAND_DISPLAY
  if [ "${1:-}" != bare ] && command -v openbox >/dev/null; then
    mkdir -p "$tmp/home"
    HOME=$tmp/home openbox >"$tmp/openbox.log" 2>&1 &
    wm_pid=$!
    # A loaded machine may take long over openbox's start. A window mapped before it manages
    # the screen is not given the focus, and keys would go nowhere: wait for it, or go on
    # without one (the scripts then skip what needs it).
    for _ in $(seq 300); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      sleep 0.1
    done
    echo "openbox did not start within 30 s; going on without a window manager" >&2
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=""
  fi
}

stop_display() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  wm_pid=""
  xvfb_pid=""
}

# Remembers a helper process ($1), to be ended with the rest.
track() { others+=("$1"); }

# True while process $1 is still this script's child or a tracked process's, not a number
# handed on to some other process.
ours() {
  local parent
  parent=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $2 }') || return 1
  [ -n "$parent" ] || return 1
  [ "$parent" = "$$" ] && return 0
  local pid
  for pid in "${others[@]}"; do
    [ "$parent" = "$pid" ] && return 0
  done
  return 1
}

# Compiles tests/xvfb/NAME.c into $tmp/NAME.
helper() {
  cc -O -Wall -o "$tmp/$1" "$here/$1.c" -lX11
}

# Starts the program in folder $1 with extra environment "${@:2}" and the options in the array
# program_args (none unless set); sets app_pid and started (the epoch time of the exec). Its
# output goes to $tmp/app.out and $tmp/app.err.
program_args=()
start_in() {
  local dir=$1
  shift
  started=$(now)
  (cd "$dir" && exec env "$@" "$program" ${program_args[@]+"${program_args[@]}"} \
    >"$tmp/app.out" 2>"$tmp/app.err") &
  app_pid=$!
}

start_program() { start_in "$data" "$@"; }

# True once the program has ended (a child not yet reaped counts as ended).
app_ended() { ! kill -0 "$app_pid" 2>/dev/null || [ "$(ps -o stat= -p "$app_pid" | cut -c1)" = Z ]; }

# The program's visible window titled ポトラン, within 30 s (a loaded machine may take long over
# the first frame); sets win.
find_window() {
  win=""
  local w _
  for _ in $(seq 300); do
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "ポトラン" ]; then
        win=$w
        focus_window
        return 0
      fi
    done
    app_ended && return 1
    sleep 0.1
  done
  return 1
}

# Gives the window the keyboard focus, as a click on it would, and waits (up to 5 s) until it
# has it: keys are sent to whichever window has the focus.
focus_window() {
  if [ -n "$wm_pid" ]; then
    timeout 5 xdotool windowactivate --sync "$win" 2>/dev/null || true
  else
    timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null || true
  fi
}

# Which window has the focus, and whether the program still runs: for failure lines.
focus_state() {
  local focus state=running
  focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
  app_ended && state=ended
  [ "$focus" = "$win" ] && echo "focused, program $state" && return 0
  echo "focus on window $focus, not the program's $win; program $state"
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

# The screen pixel at the middle of logical pixel ($1, $2): sets sx, sy.
screen_of() {
  sx=$((wx + ox + $1 * scale + scale / 2))
  sy=$((wy + oy + $2 * scale + scale / 2))
}

# Moves the desktop pointer to logical pixel ($1, $2).
point_at() {
  layout
  screen_of "$1" "$2"
  xdotool mousemove "$sx" "$sy"
}

# Points at logical ($1, $2), lets the program see the pointer there, and clicks.
click_at() {
  point_at "$1" "$2"
  sleep 0.3
  xdotool click 1
}

# Captures the window as 640x400 logical pixels into $1.
capture() {
  layout
  [ "$scale" -ge 1 ] || return 1
  import -window "$win" "$tmp/shot.png" 2>/dev/null || return 1
  convert "$tmp/shot.png" -crop "$((640 * scale))x$((400 * scale))+$ox+$oy" +repage \
    -sample 640x400! -alpha off "$1"
}

# Differing pixels between two images.
differing() {
  compare -metric AE "$1" "$2" null: 2>&1 || true
}

# Waits up to $1 seconds for the program to end; sets status (-1 when it did not end) and ended
# (the epoch time it was seen gone).
await_end() {
  status=-1
  local _
  for _ in $(seq $(($1 * 50))); do
    if app_ended; then
      ended=$(now)
      status=0
      wait "$app_pid" || status=$?
      app_pid=""
      return 0
    fi
    sleep 0.02
  done
  stop_program
  return 1
}

# Ends a program that did not end by itself.
stop_program() {
  [ -n "$app_pid" ] || return 0
  kill "$app_pid" 2>/dev/null || true
  local _
  for _ in $(seq 20); do
    app_ended && break
    sleep 0.1
  done
  kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# Runs a replay script $1 in folder $2 (the data folder by default).
run_replay() {
  (cd "${2:-$data}" && "$replay" "$1" >/dev/null)
}

# The title screen as the headless run shows it in folder $1 (the data folder by default), into
# $tmp/title.png; false when there is none.
title_reference() {
  printf 'wait 3000\nsnap %s\n' "$tmp/title.png" >"$tmp/title.script"
  run_replay "$tmp/title.script" "${1:-$data}"
  [ -s "$tmp/title.png" ] || { echo "the replay made no title snapshot" >&2; return 1; }
}

# Why find_window or await_title failed, in a few words: what a failure line should say.
title_missing() {
  local state="running" code=0
  if app_ended; then
    wait "$app_pid" 2>/dev/null || code=$?
    # 127: reaped where this subshell cannot see it.
    if [ "$code" -eq 127 ]; then state="ended"; else state="ended with status $code"; fi
  fi
  if [ -z "$win" ]; then
    local all shown wm="no window manager"
    all=$(xdotool search --pid "$app_pid" 2>/dev/null | wc -l)
    shown=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l)
    [ -n "$wm_pid" ] && kill -0 "$wm_pid" 2>/dev/null && wm="window manager running"
    printf 'no window titled ポトラン (program %s; %s windows of its own, %s shown; %s)' "$state" \
      "$all" "$shown" "$wm"
  else
    printf 'no title screen (%s pixels differ; program %s)' "${title_diff:-?}" "$state"
  fi
  [ -s "$tmp/app.err" ] && printf '; stderr: %s' "$(head -c 200 "$tmp/app.err" | tr '\n' ' ')"
  return 0
}

# Waits up to 20 s for the window to show the title (the pointer parked in the corner first,
# unless $1 is "still": then it must be there already; the corner is left out of the
# comparison); false when it does not. Sets title_diff, the last count of differing pixels;
# the last capture stays in $tmp/now.png.
await_title() {
  local _
  title_diff=""
  convert "$tmp/title.png" -alpha off -fill magenta -draw 'rectangle 628,388 639,399' \
    "$tmp/title_masked.png"
  for _ in $(seq 40); do
    [ "${1:-}" = still ] || point_at 630 390
    sleep 0.3
    capture "$tmp/now.png" || { title_diff=999999; return 1; }
    convert "$tmp/now.png" -fill magenta -draw 'rectangle 628,388 639,399' "$tmp/now_masked.png"
    title_diff=$(differing "$tmp/now_masked.png" "$tmp/title_masked.png")
    [ "$title_diff" = "0" ] && return 0
    app_ended && return 1
    sleep 0.2
  done
  return 1
}

# Sends $1 random desktop events (seed $2) to the window as fast as the server takes them:
# pointer moves and clicks, letter keys and Alt+Enter (an even number of those in all), and
# resizes to one and two times 640x400. The pointer stays within window pixels 640x300 (above
# the menu buttons at every scale), or with $3 = anywhere within 640x400 but off the end
# button at scale 1, so that the clicks may start sections but never end the program.
burst() {
  local n=$1 i r x y rows=300 toggles=0 args=()
  [ "${3:-}" = anywhere ] && rows=400
  RANDOM=$2
  for i in $(seq "$n"); do
    r=$((RANDOM % 10))
    x=$((RANDOM % 640))
    y=$((RANDOM % rows))
    [ "$x" -ge 470 ] && [ "$y" -ge 320 ] && y=$((y - 100))
    if [ "$r" -lt 4 ]; then
      args+=(mousemove --window "$win" "$x" "$y")
    elif [ "$r" -lt 6 ]; then
      args+=(mousemove --window "$win" "$x" "$y" click --delay 0 1)
    elif [ "$r" -lt 8 ] && [ $((RANDOM % 8)) -eq 0 ]; then
      args+=(key --delay 0 alt+Return)
      toggles=$((toggles + 1))
    elif [ "$r" -lt 8 ]; then
      args+=(key --delay 0 "$(printf "\\x$(printf %x $((97 + RANDOM % 26)))")")
    else
      r=$((1 + RANDOM % 2))
      args+=(windowsize "$win" $((640 * r)) $((400 * r)))
    fi
  done
  [ $((toggles % 2)) -eq 0 ] || args+=(key --delay 0 alt+Return)
  xdotool "${args[@]}"
}

# The OpenGL libraries the program's process has mapped, one a line (none: nothing).
gl_libraries() {
  awk '{ print $6 }' "/proc/$app_pid/maps" | grep -E '/lib(GL|GLX|EGL|GLES|OpenGL|LLVM|gallium)[^/]*$|_dri\.so' |
    sort -u || true
}
