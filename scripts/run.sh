#!/usr/bin/env bash
# Installs what building the program needs, builds it, and starts it with data/ as its current
# directory. `run.sh --packages` lists the packages it installs when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  "") ;;
  --packages) exec "$root/scripts/setup.sh" --list run ;;
  *)
    echo "usage: $0 [--packages]" >&2
    exit 2
    ;;
esac
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target potoran
cd "$root/data"
exec "$root/build/potoran"
