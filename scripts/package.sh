#!/usr/bin/env bash
# Builds the Debian package for a school's computers: installs the packages the build needs when
# they are missing (and no others), builds only what the package holds, on every core, and
# leaves build-package/potoran_VERSION_ARCH.deb. Built with Debian's own flags (dpkg-buildflags,
# with every hardening feature), as Debian builds its packages. `package.sh --packages` lists the
# packages it installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  "") ;;
  --packages) exec "$root/scripts/setup.sh" --list package ;;
  *)
    echo "usage: $0 [--packages]" >&2
    exit 2
    ;;
esac
. "$root/scripts/lib/debian.sh"
"$root/scripts/setup.sh" package

out=$root/build-package
mapfile -t flags < <(debian_flags_cmake_args)
# No tests, no benchmarks, and a package step that does not build everything first.
cmake -S "$root" -B "$out" "${flags[@]}" -DPOTORAN_TESTS=OFF \
  -DPOTORAN_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$out" -j"$(nproc)" --target potoran potoran-icons potoran-docs
(cd "$out" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$out/CMakeCache.txt")
deb=$out/potoran_${version}_$(dpkg --print-architecture).deb
[ -s "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }
echo "$deb"
