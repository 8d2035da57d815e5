#!/usr/bin/env bash
# The program as one web page, build-web/potoran.html, and as a site, build-web/site/. Installs what is missing (setup.sh), makes
# the host tools' output in build/, cross-builds the page with emscripten in build-web/, and
# serves build-web/ on http://127.0.0.1:8000/. `web.sh build` only builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-serve}
case "$mode" in
  build | serve) ;;
  *)
    echo "usage: $0 [build]" >&2
    exit 2
    ;;
esac
"$root/scripts/setup.sh"

# emscripten's optimiser needs acorn, which Debian keeps here.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target web_host_tools
emcmake cmake -S "$root" -B "$root/build-web" -DCMAKE_BUILD_TYPE=Release \
  -DPOTORAN_HOST_BUILD="$root/build" >/dev/null
cmake --build "$root/build-web" -j"$(nproc)"
page=$root/build-web/potoran.html
echo "built $page ($(stat -c %s "$page") bytes)"
echo "built $root/build-web/site/ (the page as an installable site: copy the folder to an https server)"

if [ "$mode" = serve ]; then
  echo "serving $root/build-web on http://127.0.0.1:8000/potoran.html (Ctrl+C ends)"
  cd "$root/build-web"
  exec /usr/bin/python3 -m http.server 8000 --bind 127.0.0.1
fi
