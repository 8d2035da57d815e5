#!/usr/bin/env bash
# dist/: the built pages kept in the repository, for teachers who build nothing: potoran.html (the
# one file) and site/ (the folder for a web server, with every page that joins it).
#   scripts/dist.sh          builds them afresh and puts them in dist/ (then commit dist/)
#   scripts/dist.sh check    builds them afresh and fails when dist/ differs
# Afresh: in a new cross-build folder, build-dist/, so that nothing an earlier build left counts.
# The build is reproducible (no paths, dates or names of the machine in its output), so any
# machine's build of the same sources gives dist/ byte for byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-update}
case "$mode" in
  update | check) ;;
  *)
    echo "usage: $0 [check]" >&2
    exit 2
    ;;
esac
"$root/scripts/setup.sh"

export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
fresh=$root/build-dist
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target web_host_tools
rm -rf "$fresh"
emcmake cmake -S "$root" -B "$fresh" -DCMAKE_BUILD_TYPE=Release -DPOTORAN_HOST_BUILD="$root/build" >/dev/null
cmake --build "$fresh" -j"$(nproc)"

dist=$root/dist
if [ "$mode" = update ]; then
  mkdir -p "$dist"
  rm -rf "$dist/site"
  cp "$fresh/potoran.html" "$dist/potoran.html"
  cp -R "$fresh/site" "$dist/site"
  echo "dist/ holds what the sources build; commit it (git add -A dist)"
  exit 0
fi

differs=$(
  cmp -s "$fresh/potoran.html" "$dist/potoran.html" || echo "potoran.html differs or is missing"
  if [ -d "$dist/site" ]; then
    diff -rq "$fresh/site" "$dist/site" | sed -e "s|$fresh/|build-dist/|g" -e "s|$dist/|dist/|g" || true
  else
    echo "dist/site/ is missing"
  fi
)
if [ -n "$differs" ]; then
  echo "dist/ is not what the sources build:"
  echo "$differs" | sed 's/^/  /'
  echo "Refresh it with ./scripts/dist.sh and commit dist/ (git add -A dist)."
  exit 1
fi
echo "dist/ is what the sources build ($(find "$dist" -type f | wc -l) files)"
