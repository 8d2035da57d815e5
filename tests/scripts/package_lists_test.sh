#!/usr/bin/env bash
# The packages each command installs, from the lists the commands print (COMMAND --packages),
# never by installing: every name is a package apt knows; what apt would install for the list on a
# machine with nothing installed (apt-get's simulation on an empty package database) holds the
# package of every file the command uses (found with dpkg -S on this machine, where the test
# command has installed everything), and none of the packages that only heavier commands need.
# Each list also holds the lists of the commands it builds on.
# Usage: package_lists_test.sh SOURCE_DIR
set -euo pipefail
root=$(cd "$1" && pwd)
. "$root/tests/xvfb/lib.sh"  # for its PASS/FAIL count
for tool in apt-get apt-cache dpkg; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
skipped=0
: >"$tmp/empty-status"

# The package that holds command or file $1 on this machine; empty when none does.
owner() {
  local path=$1
  [ "${path#/}" != "$path" ] || path=$(command -v "$path" 2>/dev/null) || return 0
  local p
  for p in "$(readlink -f "$path")" "$path"; do
    dpkg -S "$p" 2>/dev/null | sed -n '1s/:.*//p' | tr ',' '\n' | sed 's/^ *//; s/:.*//' |
      head -n 1 | grep . && return 0
  done
  return 0
}

# What the runtime-only commands use; the page's tools on top; the tests' on top of those.
build_uses="c++ cmake pkg-config pcf2bdf dpkg-shlibdeps dpkg-buildflags file
  /usr/include/SDL2/SDL.h /usr/include/X11/Xlib.h /usr/include/png.h
  /usr/share/fonts/X11/misc/jiskan16.pcf.gz /usr/share/fonts/X11/misc/8x16rk.pcf.gz"
page_uses="emcc node /usr/share/nodejs/acorn /usr/bin/python3
  /usr/share/nodejs/qrcode-generator/qrcode.js"
test_uses="git clang++ clang-format Xvfb xdotool import xwininfo openbox lintian dpkg-repack
  desktop-file-validate gio chromium chromedriver WebKitWebDriver
  /usr/include/gtest/gtest.h /usr/include/gmock/gmock.h /usr/include/benchmark/benchmark.h
  /usr/lib/python3/dist-packages/selenium eslint zbarimg pdftotext"
# Packages of the page and the tests, which a command that does not need them must not bring.
page_only="emscripten nodejs node-acorn llvm-14 clang-14 binaryen"
test_only="chromium chromium-driver webkit2gtk-driver libwebkit2gtk-4.1-0 python3-selenium
  libgtest-dev libbenchmark-dev lintian xvfb imagemagick openbox dpkg-repack clang-format"

# COMMAND | what it uses | what it must not bring (each on one line)
squeeze() { echo $*; }
build_uses=$(squeeze $build_uses)
page_uses=$(squeeze $page_uses)
test_uses=$(squeeze $test_uses)
page_only=$(squeeze $page_only)
test_only=$(squeeze $test_only)
cases=(
  "scripts/run.sh|$build_uses|$page_only $test_only"
  "scripts/package.sh|$build_uses|$page_only $test_only"
  "scripts/web.sh|$build_uses $page_uses|$test_only"
  "scripts/dist.sh|$build_uses $page_uses|$test_only"
  "scripts/test.sh|$build_uses $page_uses $test_uses|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r command uses unwanted <<<"$c"
  name=$(basename "$command" .sh)
  if ! "$root/$command" --packages >"$tmp/$name.list" 2>"$tmp/$name.err" ||
    [ ! -s "$tmp/$name.list" ]; then
    fail "$command --packages" "no list: $(head -c 300 "$tmp/$name.err")"
    continue
  fi
  problems=""
  mapfile -t list <"$tmp/$name.list"
  # A name apt does not know fails the simulation.
  if ! apt-get -s -o Dir::State::status="$tmp/empty-status" install --no-install-recommends \
    "${list[@]}" >"$tmp/$name.sim" 2>&1; then
    fail "$command: apt-get cannot install its list" "$(tail -n 3 "$tmp/$name.sim")"
    continue
  fi
  sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$tmp/$name.sim" | sed 's/:.*//' | sort -u >"$tmp/$name.closure"
  for used in $uses; do
    pkg=$(owner "$used")
    if [ -z "$pkg" ]; then
      problems+=" $used not installed here;"
    elif ! grep -qx "$pkg" "$tmp/$name.closure"; then
      problems+=" $used ($pkg) not installed;"
    fi
  done
  for pkg in $unwanted; do
    grep -qx "$pkg" "$tmp/$name.closure" && problems+=" brings $pkg;"
  done
  if [ -z "$problems" ]; then
    pass "$command installs $(wc -l <"$tmp/$name.list") packages ($(wc -l <"$tmp/$name.closure") \
with what they need): all it uses${unwanted:+, nothing only the heavier commands use}"
  else
    fail "$command --packages" "$problems"
  fi
done

for pair in "run web" "web test" "run package" "package run"; do
  read -r small big <<<"$pair"
  left=$(comm -23 <(sort "$tmp/$small.list") <(sort "$tmp/$big.list"))
  if [ -z "$left" ]; then pass "$big's list holds $small's"; else
    fail "$big's list" "lacks $small's $(echo $left)"; fi
done

finish
