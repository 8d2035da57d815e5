#!/usr/bin/env bash
# Sets up, builds and starts the program, with data/ as its current directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target potoran
cd "$root/data"
exec "$root/build/potoran"
