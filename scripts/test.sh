#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (unit, replay and desktop tests), the
# other usual builds (Release, Debug, clang, Debian's flags; built only, warnings as errors in
# all), the page and the site (dist/ against a fresh build of them), the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzer, and the Debian package last (it
# installs the package on this machine and puts the machine back afterwards). Every step runs and
# reports, whatever became of the others; the script fails at the end when any step failed.
# `test.sh --packages` lists the packages it installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

. "$root/scripts/lib/steps.sh"
. "$root/scripts/lib/debian.sh"

case "${1:-}" in
  "") ;;
  --packages) exec "$root/scripts/setup.sh" --list test ;;
  *)
    echo "usage: $0 [--packages]" >&2
    exit 2
    ;;
esac

format() {
  local sources
  mapfile -t sources < <(cd "$root" && git ls-files '*.cpp' '*.h')
  cd "$root" && clang-format --dry-run --Werror "${sources[@]}"
  # The page's scripts, with the project's .eslintrc.json. Debian's eslint finds its modules
  # through NODE_PATH (the node first on PATH may not look there) and has no colour formatter.
  mapfile -t sources < <(cd "$root" && git ls-files 'web/*.js' 'platform/backends/*.js')
  NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs eslint --no-eslintrc -c .eslintrc.json \
    -f unix "${sources[@]}"
}

# The test command's builds treat warnings as errors; users' and packagers' builds do not.
build() {
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOTORAN_WERROR=ON \
    -DPOTORAN_TESTS=ON -DPOTORAN_BENCH=ON >/dev/null
  cmake --build "$root/build" -j"$jobs"
}

# Another build of the program and its tests, in build-NAME, with the cmake arguments after NAME;
# built only, so that none of the usual ways to build it breaks.
build_also() {
  local dir=$root/build-$1
  shift
  cmake -S "$root" -B "$dir" -DPOTORAN_WERROR=ON -DPOTORAN_TESTS=ON -DPOTORAN_BENCH=OFF \
    "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

clang_build() {
  CC=clang CXX=clang++ build_also clang -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

# As Debian builds its packages; the package step packages this build.
debian_flags_build() {
  local flags
  mapfile -t flags < <(debian_flags_cmake_args)
  build_also debian "${flags[@]}"
}

sanitizer_build() {
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DPOTORAN_SANITIZE=ON \
    -DPOTORAN_WERROR=ON -DPOTORAN_TESTS=ON -DPOTORAN_BENCH=OFF >/dev/null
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
    sed -n '/ERROR\|runtime error\|script parser:\|lesson reader:/,$p' "$log" | head -n 60
    return 1
  fi
}

fuzz() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DPOTORAN_FUZZ=ON \
    -DPOTORAN_WERROR=ON >/dev/null
  cmake --build "$root/build-fuzz" -j"$jobs" --target map_loader_fuzz script_parser_fuzz lesson_fuzz
  fuzz_runs="$root/build-fuzz/runs"
  rm -rf "$fuzz_runs"
  mkdir -p "$fuzz_runs/map-corpus" "$fuzz_runs/script-corpus" "$fuzz_runs/lesson-corpus"
  # The seeds: a palette length byte (48), the delivered palette, then the delivered image; a
  # script with every command; a lesson's dump and its record.
  { printf '\x30'; cat "$root/data/TIzu.RGB" "$root/data/TIzu.SAT"; } >"$fuzz_runs/map-corpus/delivered"
  cp "$root/tests/fuzz/script_seed.txt" "$fuzz_runs/script-corpus/"
  cp "$root/tests/fuzz/lesson_seed.json" "$root/tests/fuzz/lesson_seed.csv" "$fuzz_runs/lesson-corpus/"
  fuzz_target map_loader_fuzz -runs=20000 -max_len=17000 map-corpus
  fuzz_target script_parser_fuzz -runs=300000 -max_len=4096 -dict="$root/tests/fuzz/script.dict" \
    script-corpus
  fuzz_target lesson_fuzz -runs=30000 -max_len=8192 lesson-corpus
}

# The page, for the browser tests of the next step.
web_page() {
  "$root/scripts/web.sh" build
}

tests() {
  cd "$root/build" && ctest --output-on-failure -j"$jobs"
}

step setup "$root/scripts/setup.sh" test
step format format
step build build
step "build Release" build_also release -DCMAKE_BUILD_TYPE=Release
step "build Debug" build_also debug -DCMAKE_BUILD_TYPE=Debug
step "build with clang" clang_build
step "build with Debian's flags" debian_flags_build
step "web page" web_page
step "dist/ is what the sources build" "$root/scripts/dist.sh" check
step tests tests
step "sanitizer build" sanitizer_build
step "sanitizer tests" sanitizer_tests
step "fuzz the map loader and the script parser" fuzz
step package "$root/tests/package/test_deb.sh" "$root/build-debian"

step_summary
