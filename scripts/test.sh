#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (unit, replay and desktop tests), the same
# tests built with AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzer, and the Debian
# package last (it installs the package on this machine and puts the machine back afterwards).
# Every step runs and reports, whatever became of the others; the script fails at the end when
# any step failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

. "$root/scripts/lib/steps.sh"

format() {
  local sources
  mapfile -t sources < <(cd "$root" && git ls-files '*.cpp' '*.h')
  cd "$root" && clang-format --dry-run --Werror "${sources[@]}"
}

build() {
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" -j"$jobs"
}

sanitizer_build() {
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DPOTORAN_SANITIZE=ON \
    -DPOTORAN_BENCH=OFF >/dev/null
  cmake --build "$root/build-asan" -j"$jobs"
}

sanitizer_tests() {
  cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$jobs" -LE desktop
}

fuzz_map_loader() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DPOTORAN_FUZZ=ON >/dev/null
  cmake --build "$root/build-fuzz" -j"$jobs" --target map_loader_fuzz
  local corpus
  corpus=$(mktemp -d)
  # The seed: a palette length byte (48), the delivered palette, then the delivered image.
  { printf '\x30'; cat "$root/data/TIzu.RGB" "$root/data/TIzu.SAT"; } >"$corpus/delivered"
  "$root/build-fuzz/map_loader_fuzz" -runs=20000 -seed=1 -max_len=17000 -close_fd_mask=2 "$corpus"
  rm -rf "$corpus"
}

tests() {
  cd "$root/build" && ctest --output-on-failure -j"$jobs"
}

step setup "$root/scripts/setup.sh"
step format format
step build build
step tests tests
step "sanitizer build" sanitizer_build
step "sanitizer tests" sanitizer_tests
step "fuzz the map loader" fuzz_map_loader
step package "$root/tests/package/test_deb.sh" "$root/build"

step_summary
