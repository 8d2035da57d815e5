#!/usr/bin/env bash
# Builds the Debian package for a school's computers: installs the packages the build needs when
# they are missing (and no others), builds only what the package holds, on every core, and
# leaves build-package/potoran_VERSION_ARCH.deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/debian.sh"
install_missing "${build_packages[@]}"

out=$root/build-package
# No tests, no benchmarks, and a package step that does not build everything first.
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOTORAN_TESTS=OFF \
  -DPOTORAN_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$out" -j"$(nproc)" --target potoran potoran-icons potoran-docs
(cd "$out" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$out/CMakeCache.txt")
deb=$out/potoran_${version}_$(dpkg --print-architecture).deb
[ -s "$deb" ] || { echo "cpack made no $deb" >&2; exit 1; }
echo "$deb"
