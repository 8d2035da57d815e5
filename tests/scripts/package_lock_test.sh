#!/usr/bin/env bash
# The scripts' wait for Debian's package locks (scripts/lib/debian.sh), with the real apt-get
# and dpkg on a private package database and private package lists: a command that finds a lock
# held waits until it comes free and then runs, gives up with its own status after the longest
# wait, and a command that fails for another reason fails at once, its message shown.
# Usage: package_lock_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
. "$source_dir/scripts/lib/debian.sh"
. "$source_dir/tests/xvfb/lib.sh"  # for its PASS/FAIL count
for tool in cc dpkg apt-get; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 2; }
done
tmp=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$tmp"' EXIT
cc -O -Wall -o "$tmp/hold_lock" "$source_dir/tests/scripts/hold_lock.c"

admin=$tmp/admin
mkdir -p "$admin/updates" "$admin/info" "$tmp/lists/partial" "$tmp/cache/archives/partial" \
  "$tmp/parts"
: >"$admin/status"
dpkg_private=(dpkg --force-not-root --admindir="$admin" --log=/dev/null)
apt_private=(apt-get -o Dir::State="$tmp" -o Dir::State::Lists="$tmp/lists"
  -o Dir::Cache="$tmp/cache" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$tmp/parts")
passed=0
failed=0
skipped=0

# check NAME HOLD FILE WAIT STATUS WAITING PATTERN COMMAND...: holds the lock FILE (none when
# empty) for HOLD seconds, runs retry_while_locked COMMAND with a longest wait of WAIT seconds,
# and checks COMMAND's STATUS, whether it said it was waiting (WAITING: yes or no; the note goes
# to the script's own standard error, not COMMAND's) and that COMMAND's standard error holds
# PATTERN (when not empty).
check() {
  local name=$1 hold=$2 file=$3 wait=$4 want_status=$5 want_waiting=$6 want_err=$7
  shift 7
  holder=""
  if [ -n "$file" ]; then
    : >"$tmp/held"
    "$tmp/hold_lock" "$hold" "$file" >"$tmp/held" &
    holder=$!
    await_file "$tmp/held" 50 || true
  fi
  local status=0 problems=""
  exec {lock_notes}>"$tmp/notes"
  lock_wait=$wait retry_while_locked "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  exec {lock_notes}>&-
  [ "$status" -eq "$want_status" ] || problems+=" status $status, not $want_status;"
  local waiting=no
  grep -q '^waiting for the package lock: ' "$tmp/notes" && waiting=yes
  grep -q '^waiting' "$tmp/err" && problems+=" the note went with the command's errors;"
  [ "$waiting" = "$want_waiting" ] || problems+=" said it was waiting: $waiting;"
  if [ -n "$want_err" ] && ! grep -qE "$want_err" "$tmp/err"; then
    problems+=" no '$want_err' on stderr;"
  fi
  if [ -n "$holder" ]; then
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    holder=""
  fi
  if [ -z "$problems" ]; then
    pass "$name"
  else
    fail "$name" "$problems"
    sed 's/^/    /' "$tmp/err"
  fi
}

check "dpkg runs when no lock is held" \
  0 "" 60 0 no "" "${dpkg_private[@]}" -r nothing-such
check "dpkg waits for the frontend lock" \
  3 "$admin/lock-frontend" 60 0 yes "" "${dpkg_private[@]}" -r nothing-such
check "dpkg waits for the database lock" \
  3 "$admin/lock" 60 0 yes "" "${dpkg_private[@]}" -r nothing-such
check "apt-get update waits for the package lists' lock" \
  3 "$tmp/lists/lock" 60 0 yes "" "${apt_private[@]}" update
check "dpkg gives up after the longest wait, with its own status" \
  60 "$admin/lock-frontend" 2 2 yes "locked by another process" "${dpkg_private[@]}" -r nothing-such
check "a failure that is not a lock fails at once, its message shown" \
  0 "" 60 2 no "cannot access archive" "${dpkg_private[@]}" -i "$tmp/no-such.deb"

finish
