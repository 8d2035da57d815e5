#!/usr/bin/env bash
# The program as one web page, build-web/potoran.html, and as a site, build-web/site/. Installs
# what is missing (setup.sh web), makes the host tools' output in build/, cross-builds the page with
# emscripten in build-web/, and serves the pupils' files (the site where the build made one, else
# the page alone) on http://127.0.0.1:8000/. `web.sh build` only builds; `web.sh --packages` lists
# the packages it installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 [build | serve [--port N] [--host ADDRESS]] | --packages" >&2
  exit 2
}
mode=serve
port=8000
host=127.0.0.1
while [ $# -gt 0 ]; do
  case "$1" in
    build | serve) mode=$1 ;;
    --port | --host)
      [ $# -ge 2 ] || usage
      if [ "$1" = --port ]; then port=$2; else host=$2; fi
      shift
      ;;
    --port=*) port=${1#*=} ;;
    --host=*) host=${1#*=} ;;
    --packages) exec "$root/scripts/setup.sh" --list web ;;
    *) usage ;;
  esac
  shift
done
if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
  echo "web.sh: --port takes a port number from 1 to 65535, not '$port'" >&2
  exit 2
fi
port=$((10#$port))
[ -n "$host" ] || { echo "web.sh: --host takes an address, such as 0.0.0.0 for every network" >&2; exit 2; }

"$root/scripts/setup.sh" web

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
  exec /usr/bin/python3 "$root/scripts/lib/serve.py" "$root/build-web" "$host" "$port"
fi
