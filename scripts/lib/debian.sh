# Debian's package tools for the project's scripts, sourced after `set -euo pipefail`: commands
# as root, apt-get and dpkg that wait for the package locks, and the installation of missing
# packages.
#
# On a desktop that has just booted, the automatic updates hold the package locks for minutes.
# apt-get waits for dpkg's locks itself (DPkg::Lock::Timeout) but not for the package lists' or
# the download cache's, and dpkg waits for none: a command that fails because another process
# holds one of them has done nothing, and is tried again until the lock comes free.

lock_wait=600  # seconds

# The packages that building the program and its Debian package needs: what run.sh and
# package.sh install. scripts/setup.sh adds those of the page and the tests.
build_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libpng-dev
  xfonts-base pcf2bdf
  dpkg-dev file
)

# cmake's arguments for a build with Debian's own flags, as a Debian package is built: no build
# type of cmake's own, dpkg-buildflags' compiler and linker flags with every hardening feature
# (bindnow too), one argument a line.
debian_flags_cmake_args() {
  local flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
  echo "-DCMAKE_BUILD_TYPE=None"
  echo "-DCMAKE_CXX_FLAGS=$("${flags[@]}" CPPFLAGS) $("${flags[@]}" CXXFLAGS)"
  echo "-DCMAKE_EXE_LINKER_FLAGS=$("${flags[@]}" LDFLAGS)"
}

# "$@" as root: itself when root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Where the note of a wait goes: the script's own standard error as it was when this was sourced,
# even when the command's standard error is sent elsewhere.
exec {lock_notes}>&2

# Runs "$@" again while it fails for a package lock that another process holds, for at most
# lock_wait seconds; its status. Its standard error is shown when it has ended.
retry_while_locked() {
  local err rc said="" deadline=$((SECONDS + lock_wait))
  local held='Could not get lock|locked by another process'
  err=$(mktemp)
  while :; do
    rc=0
    "$@" 2>"$err" || rc=$?
    if [ "$rc" -ne 0 ] && [ "$SECONDS" -lt "$deadline" ] && grep -qE "$held" "$err"; then
      if [ -z "$said" ]; then
        echo "waiting for the package lock: $(grep -m1 -E "$held" "$err")" >&"$lock_notes"
        said=yes
      fi
      sleep 2
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$rc"
  done
}

apt_get_waiting() {
  retry_while_locked as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"
}

dpkg_waiting() {
  retry_while_locked as_root dpkg "$@"
}

# Installs those of the packages "$@" that are not installed.
install_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  apt_get_waiting update -qq
  apt_get_waiting install -y -qq --no-install-recommends "${missing[@]}"
}
