#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
. "$(dirname "$0")/lib/debian.sh"

packages=(
  "${build_packages[@]}" git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xdotool imagemagick x11-utils openbox poppler-utils
  desktop-file-utils libglib2.0-bin lintian dpkg-repack
  emscripten chromium chromium-driver webkit2gtk-driver python3-selenium eslint
)

install_missing "${packages[@]}"
