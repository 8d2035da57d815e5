#!/bin/sh
# Checks the strip's fill against gmt select -N (Debian gmt and gmt-gshhg-full): every pixel
# centre is classed by GMT from GSHHG itself and compared with maptool's class of that point
# and with the pixel's colour after the 4x4 majority.
#
#   tools/maptool/check_fill.sh MAPTOOL
set -eu
maptool=$(realpath "${1:?usage: check_fill.sh MAPTOOL}")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# lon lat column row level colour
"$maptool" --centres "$root/data/map" | awk '{print $3, $4, $1, $2, $5, $6}' > centres.txt
gmt select centres.txt -Df -A0/0/4 -Ns/k/s/k/s --FORMAT_FLOAT_OUT=%.7f > land.txt
gmt select centres.txt -Df -A0/0/4 -Ns/s/k/s/k --FORMAT_FLOAT_OUT=%.7f > lake.txt
awk -v land=land.txt -v lake=lake.txt '
  BEGIN {
    while ((getline l < land) > 0) { split(l, f, " "); g[(f[3] + 0) " " (f[4] + 0)] = "land" }
    while ((getline l < lake) > 0) { split(l, f, " "); g[(f[3] + 0) " " (f[4] + 0)] = "lake" }
  }
  {
    k = $3 " " $4; gmt = (k in g) ? g[k] : "sea"
    own = $5 == 0 ? "sea" : ($5 % 2 ? "land" : "lake")
    pix = $6 == 5 ? "sea" : ($6 == 10 ? "land" : "lake")
    n++; if (gmt == own) same++; if (gmt == pix) samePix++
    if (gmt != own) print "centre differs at column " $3 " row " $4 ": gmt " gmt ", maptool " own
    count[gmt]++
  }
  END {
    printf "%d pixel centres (gmt: %d sea, %d land, %d lake)\n", n, count["sea"], count["land"], count["lake"]
    printf "maptool centre class agrees with gmt select at %d (%.3f%%)\n", same, 100 * same / n
    printf "4x4 majority colour agrees with gmt select at %d (%.3f%%)\n", samePix, 100 * samePix / n
  }' centres.txt
