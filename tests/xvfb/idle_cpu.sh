#!/usr/bin/env bash
# The program's CPU use while it idles on the title menu under Xvfb: user and system time over
# 10 s, as a percentage of one core. A figure to read, not a test.
# Usage: idle_cpu.sh BUILD_DIR DATA_DIR [SECONDS]
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DATA_DIR [SECONDS]" >&2
  exit 2
fi
. "$(dirname "$0")/lib.sh"
lib_need Xvfb xdotool xwininfo awk
lib_init "$1" "$2"
seconds=${3:-10}

# No window manager: the bare server.
start_display bare
start_program
find_window || { echo "no window appeared" >&2; exit 1; }

# The title animation is over by then; the pointer rests over the window.
sleep 4
geometry
xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2))
sleep 1

echo "idle CPU on the title menu: $(cpu_share "$seconds")"
