#!/usr/bin/env bash
# Figures of the real program under Xvfb, measured and printed, one a line: processor use idle
# on the title menu and during the wave animation (medians of REPEATS runs, 3 by default), the
# time from the start to the first title frame, the peak memory of a short run, how long the
# window takes to catch up after a burst of a thousand events, and the wall time of the
# whole-lesson replay. With a second build (another version, say) every figure is measured for
# both, turn about in the same run, and given as a ratio. Nothing is asserted; the script fails
# only when a figure cannot be taken.
# Usage: figures.sh BUILD_DIR DATA_DIR [SECONDS [OTHER_BUILD_DIR]]
# (FIGURES="idle waves startup startup_peer peak burst_on_title burst_anywhere lesson" chooses.)
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR [SECONDS [OTHER_BUILD_DIR]]" >&2
  exit 2
fi
. "$(dirname "$0")/lib.sh"
lib_need Xvfb xdotool xwininfo xprop import convert compare cc awk pgrep /usr/bin/time
lib_init "$1" "$2"
seconds=${3:-10}
builds=("$build")
if [ -n "${4:-}" ]; then
  other=$(cd "$4" && pwd)
  [ -x "$other/potoran" ] || { echo "build $other has no potoran" >&2; exit 2; }
  builds+=("$other")
fi
repeats=${REPEATS:-3}
starts=${STARTS:-5}

helper first_pixel
start_display
title_reference

missing=0

# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# The number at the start of a figure's text.
number() { awk '{ print $1 + 0 }' <<<"$1"; }

# Each measure below runs the program of build $1 and prints its figure, or nothing.

# Times the program's threads have been put on a processor: its wake-ups.
wakeups() {
  cat /proc/"$app_pid"/task/*/schedstat 2>/dev/null | awk '{ n += $3 } END { printf "%.0f", n }'
}

# Nanoseconds the X server has run.
xserver_ns() { awk '{ print $1 }' /proc/"$xvfb_pid"/schedstat; }

# Processor use of the program once the steps "$@" have been taken on the title screen, the
# median of $repeats runs; with it the same with the X server's share added, and the
# program's wake-ups a second (medians each).
share_after() {
  local runs=() withx=() wakes=() _ n0 x0 w0 t0 n1 x1 w1 t1
  for _ in $(seq "$repeats"); do
    start_program
    if find_window && await_title && "$@" && kill -0 "$app_pid" 2>/dev/null; then
      n0=$(cpu_ns) x0=$(xserver_ns) w0=$(wakeups) t0=$(now)
      sleep "$seconds"
      n1=$(cpu_ns) x1=$(xserver_ns) w1=$(wakeups) t1=$(now)
      runs+=("$(awk -v n=$((n1 - n0)) -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", 100 * n / 1e9 / (b - a) }')")
      withx+=("$(awk -v n=$((n1 - n0 + x1 - x0)) -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", 100 * n / 1e9 / (b - a) }')")
      wakes+=("$(awk -v n=$((w1 - w0)) -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", n / (b - a) }')")
    fi
    stop_program
  done
  [ "${#runs[@]}" -eq "$repeats" ] || return 0
  echo "$(printf '%s\n' "${runs[@]}" | median) % of one core (median of $repeats runs of ${seconds} s: ${runs[*]});" \
    "with the X server $(printf '%s\n' "${withx[@]}" | median) %;" \
    "$(printf '%s\n' "${wakes[@]}" | median) wake-ups a second"
}

# (a) idle on the title menu, the pointer resting over the window.
rest_on_title() {
  point_at 320 200
  sleep 1
}
idle() { share_after rest_on_title; }

# (b) the wave animation from the deepest hypocentre, where the waves run longest.
start_waves() {
  click_at 100 350
  sleep 1.5
  click_at 635 393
  sleep 1
}
waves() { share_after start_waves; }

# (c) from the exec to the first frame whose top bevel, at logical (20, 5), is blue.
startup() {
  local times=() shown _
  for _ in $(seq $((starts + 2))); do
    [ "${#times[@]}" -lt "$starts" ] || break
    start_program
    if shown=$("$tmp/first_pixel" "$app_pid" 20 5 0000FF 20); then
      times+=("$(ms_between "$started" "$shown")")
    fi
    stop_program
  done
  [ "${#times[@]}" -eq "$starts" ] || return 0
  echo "$(printf '%s\n' "${times[@]}" | median) ms (median of $starts starts: ${times[*]} ms)"
}

# (c') the same for an emulator, in turn with the program: Debian's dosbox, from the exec to its
# first frame (its banner's blue at (300, 100) of its 640x400 window) and to its prompt (the
# "Z" of its last line grey at (1, 242)), with a configuration of its own; its sound as the
# machine has it, like the program's.
startup_peer() {
  local mine=() peer=() banner=() shown _
  command -v dosbox >/dev/null || return 0
  mkdir -p "$tmp/doshome"
  for _ in $(seq "$starts"); do
    start_program
    if shown=$("$tmp/first_pixel" "$app_pid" 20 5 0000FF 20); then
      mine+=("$(ms_between "$started" "$shown")")
    fi
    stop_program
    started=$(now)
    (cd "$tmp" && exec env HOME="$tmp/doshome" dosbox >"$tmp/dosbox.out" 2>&1) &
    app_pid=$!
    if shown=$("$tmp/first_pixel" "$app_pid" 300 100 0000AA 20); then
      banner+=("$(ms_between "$started" "$shown")")
    fi
    if shown=$("$tmp/first_pixel" "$app_pid" 1 242 AAAAAA 20); then
      peer+=("$(ms_between "$started" "$shown")")
    fi
    stop_program
  done
  [ "${#mine[@]}" -eq "$starts" ] && [ "${#peer[@]}" -eq "$starts" ] &&
    [ "${#banner[@]}" -eq "$starts" ] || return 0
  local a b c
  a=$(printf '%s\n' "${mine[@]}" | median)
  b=$(printf '%s\n' "${banner[@]}" | median)
  c=$(printf '%s\n' "${peer[@]}" | median)
  echo "$a ms (median of $starts starts: ${mine[*]} ms); dosbox, in turn: its first frame" \
    "$b ms (${banner[*]} ms), its prompt $c ms (${peer[*]} ms);" \
    "ratio to its first frame $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
}

# (d) peak memory of a short run: start, the title, the end button; time(1) reports it.
peak() {
  rm -f "$tmp/time.txt"
  (cd "$data" && exec /usr/bin/time -v -o "$tmp/time.txt" "$program" >"$tmp/app.out" \
    2>"$tmp/app.err") &
  local timer=$! kib _
  track "$timer"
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
    [ -n "$kib" ] && awk -v k="$kib" 'BEGIN { printf "%.1f MiB maximum resident set size (%d KiB)\n", k / 1024, k }'
  fi
  app_pid=""
}

# (e) a burst of a thousand events (lib.sh's burst: $1 = title, the clicks above the buttons,
# or anywhere, free to start sections): when the program's processor use falls under 2 % of a
# core for half a second after the last of them, and the processor time it uses in the 10 s
# after (by then it may be running a section the clicks started, and sections animate).
catch_up() {
  start_program
  if find_window && await_title; then
    local sent samples=() _
    burst 1000 8 "$1"
    sent=$(now)
    samples+=("$sent $(cpu_ns)")
    while awk -v a="$sent" -v b="$(now)" 'BEGIN { exit !(b - a < 10) }'; do
      sleep 0.05
      samples+=("$(now) $(cpu_ns)")
    done
    printf '%s\n' "${samples[@]}" | awk '
      { t[NR] = $1; n[NR] = $2 }
      END {
        quiet = "not within 10 s"
        for (i = 1; i + 10 <= NR; i++) {
          if ((n[i + 10] - n[i]) / 1e9 / (t[i + 10] - t[i]) < 0.02) {
            quiet = sprintf("%d ms", (t[i] - t[1]) * 1000)
            break
          }
        }
        printf "%s to fall under 2 %% of a core; %.3f s of processor time in the %.1f s after\n",
          quiet, (n[NR] - n[1]) / 1e9, t[NR] - t[1]
      }'
  fi
  stop_program
}
burst_on_title() { catch_up title; }
burst_anywhere() { catch_up anywhere; }

# (f) the whole-lesson replay's own figure.
lesson() {
  "$1/tests/replay_tests" --gtest_filter=Lesson.FromTheFirstClickToTheFarewell 2>/dev/null |
    sed -n 's/^whole lesson: \(.*\) s of virtual time in \(.*\) s of wall-clock time/\2 s of wall-clock time for \1 s of virtual time/p' ||
    true
}

# Measures figure $2 (a function above) for every build, turn about, and prints it as $1.
figure() {
  local what=$1 measure=$2 b values=()
  # FIGURES="idle waves ..." measures only those.
  [ -z "${FIGURES:-}" ] || [[ " $FIGURES " == *" $measure "* ]] || return 0
  for b in "${builds[@]}"; do
    program=$b/potoran
    values+=("$("$measure" "$b")")
  done
  program=${builds[0]}/potoran
  if [ -z "${values[0]}" ] || { [ "${#builds[@]}" -gt 1 ] && [ -z "${values[1]}" ]; }; then
    echo "$what: not measured" >&2
    missing=$((missing + 1))
  elif [ "${#builds[@]}" -gt 1 ]; then
    echo "$what: ${values[0]}; other build: ${values[1]}; ratio $(awk -v a="$(number "${values[0]}")" \
      -v b="$(number "${values[1]}")" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')"
  else
    echo "$what: ${values[0]}"
  fi
}

figure "idle CPU on the title menu" idle
figure "CPU during the wave animation" waves
figure "start-up to the first title frame" startup
figure "start-up against an emulator at its prompt" startup_peer
figure "peak memory of a short run (start, title, end button)" peak
figure "a burst of 1000 events on the title" burst_on_title
figure "a burst of 1000 events that may start sections" burst_anywhere
figure "whole-lesson replay" lesson

echo "measured under Xvfb at 1920x1080 (the window opens at scale 2), on $(nproc) cores;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
[ "$missing" -eq 0 ]
