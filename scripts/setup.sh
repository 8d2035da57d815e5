#!/usr/bin/env bash
# Installs the Debian packages a command needs, when they are missing:
#   setup.sh run | package   the build's (the compiler, CMake, SDL2, the fonts)
#   setup.sh web             the build's and the page's (emscripten and its nodejs parts)
#   setup.sh [test]          everything: the build's, the page's and the tests'
#                            (with the browser tests' npm tools, pinned, in build-tools/)
# setup.sh --list COMMAND prints that command's packages, one a line, and installs nothing.
set -euo pipefail
. "$(dirname "$0")/lib/debian.sh"

# The page's cross build: emscripten (its optimiser needs Debian's acorn), the QR code generator
# the guide inlines, and the Python that web.sh serves the page with.
page_packages=(emscripten node-acorn python3 node-qrcode-generator)

# The tests', on top of the build's and the page's.
test_packages=(
  git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xdotool imagemagick x11-utils openbox dosbox
  desktop-file-utils libglib2.0-bin lintian dpkg-repack
  chromium chromium-driver webkit2gtk-driver python3-selenium eslint
  zbar-tools poppler-utils fonts-ipafont-gothic nodejs
)

# What the browser tests inject into the pages, from npm at the exact versions of
# tests/browser/npm/package-lock.json, into build-tools/ (never committed): axe-core, which checks
# each page against the WCAG 2.1 A and AA rules.
npm_tools=$(cd "$(dirname "$0")/.." && pwd)/build-tools
install_npm_tools() {
  local lock=$npm_tools/package-lock.json wanted
  wanted=$(dirname "$0")/../tests/browser/npm
  if cmp -s "$wanted/package-lock.json" "$lock" && [ -f "$npm_tools/node_modules/axe-core/axe.min.js" ]; then
    return
  fi
  # Debian's nodejs leaves npm out; a nodejs that brings its own (as some machines have) must not
  # meet Debian's npm, so it is installed only where none is found.
  if ! command -v npm >/dev/null; then install_missing npm; fi
  mkdir -p "$npm_tools"
  cp "$wanted/package.json" "$wanted/package-lock.json" "$npm_tools/"
  (cd "$npm_tools" && npm ci --no-audit --no-fund --ignore-scripts)
}

usage() {
  echo "usage: $0 [--list] [run|web|test|package]" >&2
  exit 2
}
list=""
if [ "${1:-}" = --list ]; then
  list=yes
  shift
fi
[ $# -le 1 ] || usage
case "${1:-test}" in
  run | package) packages=("${build_packages[@]}") ;;
  web) packages=("${build_packages[@]}" "${page_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${page_packages[@]}" "${test_packages[@]}") ;;
  *) usage ;;
esac

if [ -n "$list" ]; then
  printf '%s\n' "${packages[@]}"
else
  install_missing "${packages[@]}"
  if [ "${1:-test}" = test ]; then install_npm_tools; fi
fi
