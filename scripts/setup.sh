#!/usr/bin/env bash
# Installs the Debian packages a command needs, when they are missing:
#   setup.sh run | package   the build's (the compiler, CMake, SDL2, the fonts)
#   setup.sh web             the build's and the page's (emscripten and its nodejs parts)
#   setup.sh [test]          everything: the build's, the page's and the tests'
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
fi
