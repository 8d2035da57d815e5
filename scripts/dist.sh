#!/usr/bin/env bash
# dist/: the built pages kept in the repository, for teachers who build nothing: potoran.html (the
# one file), with the teacher's guide.html beside it (its "使い方" link), the class view
# potoran-class.html and the device check check.html (the guide's link), and site/ (the folder
# for a web server, with every page that joins it).
#   scripts/dist.sh          builds them afresh and puts them in dist/ (then commit dist/)
#   scripts/dist.sh check    builds them afresh and fails when dist/ differs
#   scripts/dist.sh --packages   lists the packages it installs
# Afresh: in a new cross-build folder, build-dist/, so that nothing an earlier build left counts.
# The build is reproducible (no paths, dates or names of the machine in its output), so any
# machine's build of the same sources gives dist/ byte for byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-update}
case "$mode" in
  update | check) ;;
  --packages) exec "$root/scripts/setup.sh" --list web ;;
  *)
    echo "usage: $0 [check] | --packages" >&2
    exit 2
    ;;
esac
"$root/scripts/setup.sh" web

export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
fresh=$root/build-dist
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target web_host_tools
rm -rf "$fresh"
emcmake cmake -S "$root" -B "$fresh" -DCMAKE_BUILD_TYPE=Release -DPOTORAN_HOST_BUILD="$root/build" >/dev/null
cmake --build "$fresh" -j"$(nproc)"

dist=$root/dist
pages=(potoran.html guide.html potoran-class.html check.html)
if [ "$mode" = update ]; then
  mkdir -p "$dist"
  rm -rf "$dist/site"
  for page in "${pages[@]}"; do cp "$fresh/$page" "$dist/$page"; done
  cp -R "$fresh/site" "$dist/site"
  echo "dist/ holds what the sources build; commit it (git add -A dist)"
  exit 0
fi

differs=$(
  for page in "${pages[@]}"; do
    cmp -s "$fresh/$page" "$dist/$page" || echo "$page differs or is missing"
  done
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
