#!/usr/bin/env bash
# The real window keeps the pace of the headless run. A simulation with the hypocentre right
# under Matsumoto runs under Xvfb until Gifu's P arrival (step 53, some 27 s on):
#  - with SDL's disk audio driver writing into a named pipe that paced_sink drains at 48 kHz in
#    real time (left to itself the driver sleeps 10 ms for each 10.67 ms buffer and runs ahead
#    of the clock), every tone found in the samples is compared with the replay's tone log: its
#    pitch, its end and its onset, timed from the announcement's onset;
#  - with no sound device at all, Gifu's P time must appear on the panel as long after the
#    origin time as in the replay (the screen is watched).
# Usage: pace_audio.sh BUILD_DIR DATA_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/lib.sh"
lib_need Xvfb xdotool xwininfo xprop import convert compare cc mkfifo awk
lib_init "$1" "$2"

rate=48000          # the back end opens 48 kHz, signed 16-bit, mono
tolerance_ms=5      # a few samples' worth of timing, well under one 10.7 ms buffer
screen_tolerance_ms=150
record_ms=28500     # from the announcement: past Gifu's P beep

for h in close_window tone_onsets paced_sink watch_region; do helper "$h"; done
start_display
title_reference

# The replay: menu, simulation, the pointer to (320, 201), a click, the tone log.
cat >"$tmp/path.script" <<EOF
wait 1500
click 100 350
wait 1200
mouse 320 201
wait 320
click 320 201
wait $((record_ms + 2000))
sound $tmp/replay.sound
EOF
run_replay "$tmp/path.script"
[ -s "$tmp/replay.sound" ] || { echo "the replay logged no tones" >&2; exit 1; }

# When Gifu's P time appears on the panel: as the rest before its beep is queued.
expected_text_ms=$(awk '
  $2 == 200 && zero == "" { zero = $1 }
  zero != "" && $2 == 0 { rest = $1 }
  zero != "" && $2 == 800 && ++beeps == 3 { print rest - zero; exit }' "$tmp/replay.sound")

# The window's rectangles, in window pixels, of the origin time (row 4, columns 2-9), printed
# as the click is taken, and of Gifu's P time (row 3, columns 51-55).
regions() {
  layout
  origin_rect="$((ox + 8 * scale)),$((oy + 48 * scale)),$((64 * scale)),$((16 * scale))"
  gifu_rect="$((ox + 400 * scale)),$((oy + 32 * scale)),$((40 * scale)),$((16 * scale))"
}

# Menu, simulation, the pointer under Matsumoto, then the click while the panel is watched;
# sets text_ms (Gifu's P time after the origin time, or empty).
run_path() {
  text_ms=""
  if ! find_window || ! await_title; then
    return 1
  fi
  click_at 100 350
  sleep 1.5
  point_at 320 201
  sleep 0.5
  regions
  "$tmp/watch_region" "$win" 40 "$origin_rect" "$gifu_rect" >"$tmp/watch.out" 2>&1 &
  local watcher=$!
  track "$watcher"
  sleep 0.3
  xdotool click 1
  wait "$watcher" || true
  if [ "$(wc -l <"$tmp/watch.out")" -eq 2 ] && ! grep -q none "$tmp/watch.out"; then
    text_ms=$(ms_between "$(sed -n 1p "$tmp/watch.out")" "$(sed -n 2p "$tmp/watch.out")")
  fi
  return 0
}

check_text_time() {
  local what=$1
  if [ -z "$text_ms" ]; then
    fail "$what: Gifu's P time" "not seen on the panel ($(tr '\n' ' ' <"$tmp/watch.out"))"
  elif [ $((text_ms - expected_text_ms)) -le "$screen_tolerance_ms" ] &&
    [ $((expected_text_ms - text_ms)) -le "$screen_tolerance_ms" ]; then
    pass "$what: Gifu's P time shown ${text_ms} ms after the origin time (replay ${expected_text_ms} ms)"
  else
    fail "$what: Gifu's P time" "shown ${text_ms} ms after the origin time, replay ${expected_text_ms} ms"
  fi
}

# 1: the disk driver into the paced pipe. Its own sleep between buffers (SDL_DISKAUDIODELAY left
# unset: 512 * 1000 / 48000 = 10 ms) is shorter than a buffer, so the pipe sets the pace. An
# attempt in which the card underran after the announcement cannot judge the pace (the program
# cannot know how much the card lost): it is run again, and failing to keep the card fed in
# every attempt is a failure of its own.
attempts=3
mkfifo "$tmp/audio.fifo"

# One run into the card: sets text_ms, and underran (the card's underruns from the
# announcement on); the recording's tones in $tmp/audio.runs.
disk_attempt() {
  rm -f "$tmp/audio.raw" "$tmp/audio.runs"
  "$tmp/paced_sink" "$tmp/audio.fifo" "$tmp/audio.raw" $((rate * 2)) 2>"$tmp/sink.err" &
  local sink=$!
  track "$sink"
  start_program SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/audio.fifo"
  text_ms=""
  if run_path; then
    # Until the announcement is record_ms old and a little more, for the card's few buffers.
    sleep $(((record_ms - expected_text_ms) / 1000 + 2))
    "$tmp/close_window" "$win" || true
  fi
  await_end 10 || true
  for _ in $(seq 50); do
    kill -0 "$sink" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sink" 2>/dev/null || true
  wait "$sink" 2>/dev/null || true
  underran=0
  [ -s "$tmp/audio.raw" ] || return 0
  "$tmp/tone_onsets" "$rate" "$tmp/audio.raw" >"$tmp/audio.runs"
  underran=$(awk -v rate="$rate" -v limit="$record_ms" '
    FNR == NR { if (zero == "" && $2 >= 180 && $2 <= 220) zero = $1 + $3 - 55; next }
    $1 == "underrun" { ms = $3 / 2 / rate * 1000
      if (zero != "" && ms >= zero - 20 && ms <= zero + limit) n++ }
    END { print n + 0 }' "$tmp/audio.runs" "$tmp/sink.err")
}

for attempt in $(seq "$attempts"); do
  disk_attempt
  [ "$underran" -gt 0 ] || break
  echo "  attempt $attempt: the card underran $underran times after the announcement; again"
done

if [ "$underran" -gt 0 ]; then
  fail "disk audio" "the card underran after the announcement in each of $attempts attempts"
elif [ ! -s "$tmp/audio.raw" ]; then
  fail "disk audio" "no samples written ($(head -c 300 "$tmp/app.err"))"
else
  check_text_time "disk audio"
  # Every tone of the replay against the recording, both timed from the announcement's onset as
  # queued: in the recording, its end less its 55 ms, since a late start would cut its head.
  # A tone is found by its middle; a start or end that joins the tone before or after it
  # without a seam counts as on time, as the replay's do.
  awk -v limit="$record_ms" -v t="$tolerance_ms" '
    FNR == NR {
      if ($2 == 200 && z == "") z = $1
      if (z == "" || $2 == 0 || $1 - z + $3 > limit) next
      n++; rs[n] = $1 - z; re[n] = rs[n] + $3; rf[n] = $2; next }
    z2 == "" && ($2 < 180 || $2 > 220) { next }
    { if (z2 == "") z2 = $1 + $3 - re[1]
      if ($1 - z2 > limit) next
      m++; s[m] = $1 - z2; e[m] = s[m] + $3; f[m] = $2 }
    END {
      for (i = 1; i <= n; i++) {
        mid = (rs[i] + re[i]) / 2; j = 0
        for (k = 1; k <= m; k++) if (s[k] <= mid && e[k] >= mid) { j = k; used[k] = 1 }
        if (!j) { printf "  %4d Hz at %9.3f ms: not in the recording\n", rf[i], rs[i]; missing++; continue }
        joinedBefore = i > 1 && re[i - 1] == rs[i] && rf[i - 1] == rf[i]
        joinedAfter = i < n && re[i] == rs[i + 1] && rf[i + 1] == rf[i]
        on = s[j] - rs[i]; if (joinedBefore && on < -t) on = 0
        off = e[j] - re[i]; if (joinedAfter && off > t) off = 0
        heard = (e[j] < re[i] ? e[j] : re[i]) - (s[j] > rs[i] ? s[j] : rs[i])
        printf "  %4d Hz at %9.3f ms: onset %+7.3f ms, end %+7.3f ms, %6.3f of %d ms heard, %4d Hz\n",
          rf[i], rs[i], on, off, heard, re[i] - rs[i], f[j]
        if (f[j] < 0.95 * rf[i] || f[j] > 1.05 * rf[i]) pitches++
        if (on < 0) on = -on; if (off < 0) off = -off
        if (on > worst_on) worst_on = on
        if (off > worst_off) worst_off = off
      }
      for (k = 1; k <= m; k++) if (!used[k]) { printf "  extra sound at %.3f ms, %d Hz\n", s[k], f[k]; extra++ }
      printf "%d %d %d %d %.3f %.3f\n", n, missing, extra, pitches, worst_off, worst_on
    }' "$tmp/replay.sound" "$tmp/audio.runs" >"$tmp/compare.out"
  sed '$d' "$tmp/compare.out"
  read -r tones missing extra pitches worst_end worst_onset < <(tail -n1 "$tmp/compare.out")
  if [ "$tones" -ge 4 ] && [ "$missing" -eq 0 ] && [ "$extra" -eq 0 ] && [ "$pitches" -eq 0 ]; then
    pass "disk audio: the replay's $tones tones, at their pitches, and no other"
  else
    fail "disk audio: tones" "$tones in the replay, $missing missing, $extra extra, $pitches off pitch"
  fi
  if awk -v w="$worst_end" -v t="$tolerance_ms" 'BEGIN { exit !(w <= t) }'; then
    pass "disk audio: every tone ends on the replay's pace (worst ${worst_end} ms)"
  else
    fail "disk audio: pace" "a tone ends ${worst_end} ms off the replay's pace"
  fi
  if awk -v w="$worst_onset" -v t="$tolerance_ms" 'BEGIN { exit !(w <= t) }'; then
    pass "disk audio: every tone starts on the replay's pace (worst ${worst_onset} ms)"
  else
    fail "disk audio: onsets" "a tone starts ${worst_onset} ms off the replay's pace (its head is not heard)"
  fi
fi

# 2: no sound device at all; the pace is read off the screen.
: >"$tmp/empty.conf"
start_program SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$tmp/empty.conf" AUDIODEV=nonexistent
if run_path; then
  check_text_time "no sound device"
  "$tmp/close_window" "$win" || true
else
  fail "no sound device" "$(title_missing)"
fi
if await_end 10 && [ "$status" -eq 0 ]; then
  pass "no sound device: closing ends with status 0"
else
  fail "no sound device: close" "status $status"
fi

finish
