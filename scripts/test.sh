#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (unit, replay and desktop tests), then the
# same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"

echo "== format"
mapfile -t sources < <(cd "$root" && git ls-files '*.cpp' '*.h')
(cd "$root" && clang-format --dry-run --Werror "${sources[@]}")

echo "== build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"

echo "== sanitizer build"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DPOTORAN_SANITIZE=ON \
  -DPOTORAN_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j"$jobs"

echo "== sanitizer tests"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -LE desktop)

echo "== fuzz the map loader"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DPOTORAN_FUZZ=ON >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs" --target map_loader_fuzz
corpus=$(mktemp -d)
# The seed: a palette length byte (48), the delivered palette, then the delivered image.
{ printf '\x30'; cat "$root/data/TIzu.RGB" "$root/data/TIzu.SAT"; } >"$corpus/delivered"
"$root/build-fuzz/map_loader_fuzz" -runs=20000 -seed=1 -max_len=17000 -close_fd_mask=2 "$corpus"
rm -rf "$corpus"

echo "== package"
"$root/tests/package/test_deb.sh" "$root/build"

echo "== web page (for the browser tests)"
"$root/scripts/web.sh" build

echo "== tests"
cd "$root/build"
ctest --output-on-failure -j"$jobs"
