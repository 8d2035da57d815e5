#!/bin/sh
# Remakes data/map/shore.txt from GSHHG 2.3.7 full resolution (Debian gmt and gmt-gshhg-full).
# Only needed when the extract changes; neither the build nor the tests run it.
#
#   tools/maptool/remake_extract.sh MAPTOOL
#
# gmt coast dumps the shore as pieces cut at the one-degree bins; maptool --extract joins them
# into rings by their end points and keeps the rings that reach the strip. The box holds all of
# Honshu and Shikoku, so every ring near the strip closes.
set -eu
maptool=$(realpath "${1:?usage: remake_extract.sh MAPTOOL}")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
gmt coast -R130/143/32/42 -Df -A0/0/4 -W1/0.1p -W2/0.1p -W3/0.1p -W4/0.1p -M \
  --FORMAT_FLOAT_OUT=%.12g > dump.txt
"$maptool" --extract dump.txt "$root/data/map"
