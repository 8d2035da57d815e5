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
  # The page's scripts, with the project's .eslintrc.json. Debian's eslint finds its modules
  # through NODE_PATH (the node first on PATH may not look there) and has no colour formatter.
  mapfile -t sources < <(cd "$root" && git ls-files 'web/*.js' platform/backends/web_backend.js)
  NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs eslint --no-eslintrc -c .eslintrc.json \
    -f unix "${sources[@]}"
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

# A fixed number of runs from a fixed seed, so that a failure repeats. The fuzzer's chatter goes
# to a log; here only its summary, or on a failure its report. Run from the runs folder with
# relative corpus paths, as a developer would type them.
fuzz_target() {
  local name=$1 log="$fuzz_runs/$1.log"
  shift
  if (cd "$fuzz_runs" && "$root/build-fuzz/$name" -seed=1 "$@") >"$log" 2>&1; then
    echo "$name: $(grep -a -E '^Done [0-9]+ runs' "$log"); $(grep -a -o -E 'cov: [0-9]+' "$log" | tail -n 1)"
  else
    echo "$name FAILED; its report (all of it in $log):"
    sed -n '/ERROR\|runtime error\|script parser:/,$p' "$log" | head -n 60
    return 1
  fi
}

fuzz() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DPOTORAN_FUZZ=ON >/dev/null
  cmake --build "$root/build-fuzz" -j"$jobs" --target map_loader_fuzz script_parser_fuzz
  fuzz_runs="$root/build-fuzz/runs"
  rm -rf "$fuzz_runs"
  mkdir -p "$fuzz_runs/map-corpus" "$fuzz_runs/script-corpus"
  # The seeds: a palette length byte (48), the delivered palette, then the delivered image; a
  # script with every command.
  { printf '\x30'; cat "$root/data/TIzu.RGB" "$root/data/TIzu.SAT"; } >"$fuzz_runs/map-corpus/delivered"
  cp "$root/tests/fuzz/script_seed.txt" "$fuzz_runs/script-corpus/"
  fuzz_target map_loader_fuzz -runs=20000 -max_len=17000 map-corpus
  fuzz_target script_parser_fuzz -runs=300000 -max_len=4096 -dict="$root/tests/fuzz/script.dict" \
    script-corpus
}

# The page, for the browser tests of the next step.
web_page() {
  "$root/scripts/web.sh" build
}

tests() {
  cd "$root/build" && ctest --output-on-failure -j"$jobs"
}

step setup "$root/scripts/setup.sh"
step format format
step build build
step "web page" web_page
step tests tests
step "sanitizer build" sanitizer_build
step "sanitizer tests" sanitizer_tests
step "fuzz the map loader and the script parser" fuzz
step package "$root/tests/package/test_deb.sh" "$root/build"

step_summary
