#!/usr/bin/env bash
# The Debian package end to end: cmake --install writes the desktop entry for its prefix; cpack
# builds the package; its control fields and contents are checked, and lintian finds no error;
# it is installed on this machine; the program is started from its installed desktop entry under
# a private Xvfb, shows the title as the replay does and ends from its end button, and the
# private prefix's entry starts that prefix's program though its bin is not on PATH; the package
# is removed again. A copy of the package installed before the test is put back as it was found:
# the same `dpkg -s` paragraph, the same files with the same contents (dpkg -L lists the root
# folder /. besides). dpkg waits for the package locks.
# BUILD_DIR is best built with Debian's flags (the test command's build-debian): lintian's
# hardening notes fail the test.
# Usage: test_deb.sh BUILD_DIR   (as root, or with sudo needing no password)
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/../xvfb/lib.sh"
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/debian.sh"
lib_need cmake cpack dpkg dpkg-deb dpkg-query dpkg-repack desktop-file-validate lintian gio \
  Xvfb xdotool xwininfo xprop import convert compare identify ldd zcat man sha256sum
[ -f "$build/CMakeCache.txt" ] && [ -x "$build/potoran-replay" ] ||
  { echo "$build is not a built tree" >&2; exit 2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}
as_root true 2>/dev/null || { echo "needs root or sudo without a password" >&2; exit 2; }

package_status() {
  dpkg-query -W -f='${db:Status-Abbrev}' potoran 2>/dev/null | tr -d ' ' || true
}
# The installed package's files with their checksums.
package_sums() {
  dpkg-query -L potoran | sort | while IFS= read -r f; do
    if [ -f "$f" ] && [ ! -L "$f" ]; then sha256sum "$f"; fi
  done
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 2; }

lib_init "$build" "$root/data"
installed=""
found=$(package_status)
saved=""
launched=""
# Ends the program that the launcher started (not a child of this script), while its pid is
# still that program's.
end_launched() {
  [ -n "$launched" ] && [ "$(readlink "/proc/$launched/exe")" = "$prefix/bin/potoran" ] || return 0
  app_pid=$launched
  stop_program
  launched=""
}

# The shared cleanup, the package removed when the test installed it and did not remove it, and
# the copy found installed put back when the test did not.
cleanup() {
  end_launched
  if [ -n "$installed" ] && package_status | grep -q '^[^up]'; then
    dpkg_waiting -r potoran >/dev/null 2>&1 || true
  fi
  if [ -n "$saved" ] && [ "$(package_status)" != ii ]; then
    dpkg_waiting -i "$saved" >/dev/null 2>&1 || echo "could not put back $saved" >&2
  fi
  lib_cleanup
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A copy installed before the test: kept as a package made again from its installed files, and
# removed while the test runs, so that the test starts from a machine without it.
case "$found" in
  "" | un | pn) ;;
  ii)
    mkdir "$tmp/saved"
    found_version=$(dpkg-query -W -f='${Version}' potoran)
    package_sums >"$tmp/saved.sums"
    dpkg -s potoran >"$tmp/saved.status"
    dpkg-query -L potoran | sort >"$tmp/saved.list"
    # Untagged, so that the copy put back has the status paragraph it had (dpkg-repack's default
    # adds a "Repackaged ... by dpkg-repack" line to the description).
    (cd "$tmp/saved" && as_root dpkg-repack --tag=none potoran >"$tmp/repack.log" 2>&1) || true
    saved=$(find "$tmp/saved" -name 'potoran_*.deb' | head -n 1)
    if [ -z "$saved" ]; then
      echo "cannot keep the installed potoran: $(tail -n 3 "$tmp/repack.log")" >&2
      exit 2
    fi
    echo "     potoran $found_version is installed: kept as $(basename "$saved") meanwhile"
    if ! dpkg_waiting -r potoran >"$tmp/remove-found.log" 2>&1; then
      echo "cannot remove the installed potoran: $(tail -n 3 "$tmp/remove-found.log")" >&2
      exit 2
    fi
    ;;
  *)
    echo "potoran is half installed or removed here (status $found); finish that first" >&2
    exit 2
    ;;
esac

# The value of KEY in the [Desktop Entry] group of desktop file $1.
entry_value() {
  awk -v key="$2" -F= '
    /^\[/ { group = $0 }
    group == "[Desktop Entry]" && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# Checks the desktop file $1 validates without a word and starts $3 (Exec's value) in the data
# folder $2, its action the same with the colour-vision-safe colours; prints what is wrong.
entry_problems() {
  local out
  out=$(desktop-file-validate "$1" 2>&1) || { echo "does not validate: $out"; return; }
  [ -z "$out" ] || { echo "$out"; return; }
  local want=("Type=Application" "Name=ポトラン" "Exec=$3" "Path=$2" "Icon=potoran"
    "Terminal=false" "Categories=Education;Geology;")
  local w key
  for w in "${want[@]}"; do
    key=${w%%=*}
    [ "$key=$(entry_value "$1" "$key")" = "$w" ] || echo "$key=$(entry_value "$1" "$key"), not $w"
  done
  local action
  action=$(awk -F= '/^\[/ { group = $0 }
    group == "[Desktop Action colours-cud]" && $1 == "Exec" { sub(/^[^=]*=/, ""); print; exit }' "$1")
  [ "$action" = "$3 --colours=cud" ] || echo "the colours action starts \"$action\", not $3 --colours=cud"
  [ -n "$(entry_value "$1" Comment)" ] || echo "no Comment"
  LC_ALL=C grep -q '[^ -~]' <<<"$(entry_value "$1" 'Comment[ja]')" || echo "no Japanese Comment[ja]"
}

# 1: cmake --install writes the entry for the prefix installed to: the program by its full path
# where the prefix's bin is not on PATH, quoted for the launcher (this prefix holds blanks and
# characters the launcher reserves), and by its name for a system prefix (/usr/local, installed
# under DESTDIR, so that nothing of the machine is touched).
prefix="$tmp/school's programs (2026) \$HOME"
# Quoted, its $ escaped for the launcher and that backslash escaped again for the file.
prefix_exec="\"$tmp/school's programs (2026) \\\\\$HOME/bin/potoran\""

# check_install NAME PREFIX DESTDIR EXEC
check_install() {
  local name=$1 at=$3$2 problems f
  if ! DESTDIR=$3 cmake --install "$build" --prefix "$2" >"$tmp/install.log" 2>&1; then
    fail "$name" "$(tail -n 5 "$tmp/install.log")"
    return
  fi
  problems=$(entry_problems "$at/share/applications/potoran.desktop" "$2/share/potoran" "$4")
  [ -x "$at/bin/potoran" ] || problems+=" no bin/potoran;"
  cmp -s "$at/share/potoran/TIzu.SAT" "$root/data/TIzu.SAT" || problems+=" no TIzu.SAT;"
  for f in doc/potoran/copyright doc/potoran/changelog.gz man/man1/potoran.1.gz; do
    [ -s "$at/share/$f" ] || problems+=" no share/$f;"
  done
  if [ -z "$problems" ]; then pass "$name"; else fail "$name" "$problems"; fi
}
check_install "cmake --install to a private prefix: Exec=$prefix_exec" "$prefix" "" "$prefix_exec"
check_install "cmake --install to /usr/local: Exec=potoran" /usr/local "$tmp/destdir" potoran

# 2: the package.
deb=$tmp/pkg/potoran_${version}_${arch}.deb
if (cd "$build" && cpack -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 && [ -s "$deb" ]; then
  pass "cpack builds $(basename "$deb")"
else
  fail "cpack" "no $deb: $(tail -n 5 "$tmp/cpack.log")"
  finish
  exit
fi

field() { dpkg-deb -f "$deb" "$1"; }
bad=""
[ "$(field Package)" = potoran ] || bad+=" Package=$(field Package)"
[ "$(field Version)" = "$version" ] || bad+=" Version=$(field Version)"
[ "$(field Architecture)" = "$arch" ] || bad+=" Architecture=$(field Architecture)"
[ "$(field Section)" = education ] || bad+=" Section=$(field Section)"
grep -qE '<[^@>]+@example\.org>$' <<<"$(field Maintainer)" || bad+=" Maintainer=$(field Maintainer)"
grep -qi 'earthquake' <<<"$(field Description)" || bad+=" Description=$(field Description)"
if [ -z "$bad" ]; then pass "control fields"; else fail "control fields" "$bad"; fi

depends=$(field Depends)
echo "     Depends: $depends"
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' || true)
bad=""
for need in libsdl2-2.0-0 libc6 libstdc++6; do
  grep -qx "$need" <<<"$names" || bad+=" no $need;"
done
for name in $names; do
  case "$name" in *-dev | *-dev:*) bad+=" build package $name;" ;; esac
done
if [ -z "$bad" ]; then pass "Depends: the runtime libraries, no -dev package"; else fail "Depends" "$bad"; fi

# A Japanese font for the window's title, which the desktop draws: recommended, so that apt
# installs it with the package by default, and one that Debian ships.
recommends=$(field Recommends)
echo "     Recommends: $recommends"
if grep -qE '(^|[ ,|])fonts-noto-cjk([ ,|]|$)' <<<"$recommends" &&
  apt-cache show --no-all-versions fonts-noto-cjk >/dev/null 2>&1; then
  pass "Recommends: a Japanese font Debian ships"
else
  fail "Recommends" "'$recommends' names no fonts-noto-cjk"
fi

# Exactly these files, all under /usr.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$tmp/contents"
sort >"$tmp/expected" <<EOF
./usr/bin/potoran
./usr/share/applications/potoran.desktop
./usr/share/doc/potoran/FONTS-COPYRIGHT.txt
./usr/share/doc/potoran/MAP-SOURCES.txt
./usr/share/doc/potoran/changelog.gz
./usr/share/doc/potoran/copyright
./usr/share/doc/potoran/map/COPYING
./usr/share/doc/potoran/map/COPYING.LESSER
./usr/share/doc/potoran/map/README.txt
./usr/share/icons/hicolor/128x128/apps/potoran.png
./usr/share/icons/hicolor/256x256/apps/potoran.png
./usr/share/icons/hicolor/48x48/apps/potoran.png
./usr/share/man/man1/potoran.1.gz
./usr/share/potoran/TIzu.RGB
./usr/share/potoran/TIzu.SAT
EOF
if diff -u "$tmp/expected" "$tmp/contents" >"$tmp/contents.diff"; then
  pass "contents: the program, data, notices, manual page, entry and icons under /usr"
else
  fail "contents" "$(cat "$tmp/contents.diff")"
fi

# Debian's package checker: no error (its warnings and notes are shown). It checks the copyright
# file's machine-readable form, the changelog and the manual page among the rest.
lint_status=0
lintian --fail-on error --display-info "$deb" >"$tmp/lintian.log" 2>&1 || lint_status=$?
grep -E '^[EWI]: ' "$tmp/lintian.log" | sed 's/^/     /' || true
# Built with Debian's flags, no hardening note either.
hardening=$(grep -oE '^[EWI]: potoran: hardening-[a-z-]*' "$tmp/lintian.log" | sed 's/.*: //' || true)
if [ "$lint_status" -eq 0 ] && ! grep -q '^E: ' "$tmp/lintian.log" && [ -z "$hardening" ]; then
  pass "lintian: no error, no hardening note"
else
  fail "lintian" "status $lint_status: $(grep -m 8 -vE '^[WIN]: ' "$tmp/lintian.log" | tr '\n' ' ')\
${hardening:+ hardening notes: }$(echo $hardening)"
fi

dpkg-deb -x "$deb" "$tmp/unpacked"
doc=$tmp/unpacked/usr/share/doc/potoran
bad=""
cmp -s "$doc/copyright" "$root/packaging/copyright" || bad+=" copyright differs;"
format=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
[ "$(head -n 1 "$doc/copyright")" = "Format: $format" ] || bad+=" copyright not machine-readable;"
for f in data/TIzu.SAT generated/font_data.cpp; do
  grep -q "^Files: .*$f" "$doc/copyright" || bad+=" no Files paragraph for $f;"
done
changelog_version=$(zcat "$doc/changelog.gz" 2>/dev/null | sed -n '1s/^potoran (\([^)]*\)).*/\1/p' ||
  true)
[ "$changelog_version" = "$version" ] || bad+=" changelog's last version '$changelog_version';"
if [ -z "$bad" ]; then pass "copyright file and a changelog of version $version"; else
  fail "copyright and changelog" "$bad"; fi

# 3: installed on this machine.
installed=yes
if dpkg_waiting -i "$deb" >"$tmp/dpkg.log" 2>&1 && [ "$(package_status)" = ii ]; then
  pass "dpkg -i installs it"
else
  fail "dpkg -i" "$(tail -n 5 "$tmp/dpkg.log")"
  finish
  exit
fi

missing=$(ldd /usr/bin/potoran 2>&1 | grep 'not found' || true)
if [ -x /usr/bin/potoran ] && [ -z "$missing" ] &&
  [ "$(dpkg-query -S /usr/bin/potoran 2>/dev/null)" = "potoran: /usr/bin/potoran" ]; then
  pass "/usr/bin/potoran runs with the installed libraries"
else
  fail "binary" "${missing:-/usr/bin/potoran missing or not from the package}"
fi

bad=""
for f in TIzu.SAT TIzu.RGB; do
  cmp -s "/usr/share/potoran/$f" "$root/data/$f" || bad+=" /usr/share/potoran/$f;"
done
for f in FONTS-COPYRIGHT.txt MAP-SOURCES.txt; do
  cmp -s "/usr/share/doc/potoran/$f" "$root/data/$f" || bad+=" /usr/share/doc/potoran/$f;"
done
for f in README.txt COPYING COPYING.LESSER; do
  cmp -s "/usr/share/doc/potoran/map/$f" "$root/data/map/$f" || bad+=" /usr/share/doc/potoran/map/$f;"
done
if [ -z "$bad" ]; then pass "data in /usr/share/potoran, notices in /usr/share/doc/potoran"; else
  fail "data" "differ or missing:$bad"; fi

entry=/usr/share/applications/potoran.desktop
problems=$(entry_problems "$entry" /usr/share/potoran potoran)
if [ -z "$problems" ]; then pass "desktop entry validates, starts potoran in /usr/share/potoran"; else
  fail "desktop entry" "$problems"; fi

page=$(man -w potoran 2>&1 || true)
if [ "$page" = /usr/share/man/man1/potoran.1.gz ] &&
  MANWIDTH=80 man potoran 2>/dev/null | grep -qE '^ +potoran +- real-time earthquake'; then
  pass "man potoran shows its manual page"
else
  fail "manual page" "man -w potoran: $page"
fi

# The icons: their sizes, the build's own drawing, transparent corners the shadow leaves, and
# the 256 one the title box's yellow inside its red frame with blue lettering.
bad=""
for size in 48 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/potoran.png
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || { bad+=" $icon size;"; continue; }
  cmp -s "$icon" "$build/generated/icons/${size}x${size}/apps/potoran.png" || bad+=" $icon differs;"
  [ "$(convert "$icon" -format "%[fx:p{$((size - 1)),0}.a]" info:)" = 0 ] || bad+=" $icon corner;"
  [ "$(convert "$icon" -format "%[fx:p{$((size / 2)),$((size / 2))}.a]" info:)" = 1 ] || bad+=" $icon centre;"
done
icon=/usr/share/icons/hicolor/256x256/apps/potoran.png
for p in "2 120 FF0000FF" "120 2 FF0000FF" "10 10 FFFF00FF" "240 240 FFFF00FF" \
  "255 0 00000000" "252 252 000000FF"; do
  read -r x y want <<<"$p"
  got=$(convert "$icon" -format "%[hex:p{$x,$y}]" info:)
  [ "$got" = "$want" ] || bad+=" ($x,$y) is $got, not $want;"
done
blue=$(convert "$icon" -alpha off -fill black +opaque blue -fill white -opaque blue \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$blue" -gt 3000 ] || bad+=" $blue blue pixels;"
if [ -z "$bad" ]; then pass "icons at 48, 128 and 256 px"; else fail "icons" "$bad"; fi

# 4: started from its desktop entry under a private Xvfb, with no window manager.
start_display bare || { fail "Xvfb" "did not start: $(tail -n 3 "$tmp/xvfb.log")"; finish; exit; }

# The reference: the title as the replay shows it, run in the installed data folder.
title_reference /usr/share/potoran || true

# As a launcher does: Exec without its field codes, run in Path, found on the system PATH.
exec_line=$(entry_value "$entry" Exec | sed 's/%[a-zA-Z]//g')
path=$(entry_value "$entry" Path)
read -ra command_words <<<"$exec_line"
(cd "$path" && exec env PATH=/usr/bin:/bin "${command_words[@]}" >"$tmp/app.out" 2>"$tmp/app.err") &
app_pid=$!

if ! find_window; then
  fail "launch" "no window titled ポトラン from '$exec_line' in $path: $(head -c 300 "$tmp/app.err" 2>/dev/null)"
elif [ ! -s "$tmp/title.png" ]; then
  fail "title" "the replay made no snapshot in /usr/share/potoran"
else
  pass "the desktop entry starts a window titled ポトラン"
  if await_title; then
    pass "title screen matches the replay snapshot at scale $scale"
  else
    fail "title" "$title_diff pixels differ from the replay snapshot"
  fi

  # The end button " 終 了", x 510-580, y 330-370; the farewell stays about 2.5 s.
  click_at 545 350
  if await_end 20 && [ "$status" -eq 0 ]; then pass "the end button ends it with status 0"; else
    fail "end button" "status $status (-1: still running after 20 s)"; fi
fi
stop_program

# The private prefix's entry through a launcher that reads it (gio), with the system's PATH
# only: the prefix's own program, in the prefix's data folder.
env PATH=/usr/bin:/bin gio launch "$prefix/share/applications/potoran.desktop" \
  >"$tmp/gio.log" 2>&1 || true
launched=""
for _ in $(seq 150); do
  for w in $(xdotool search --onlyvisible --name '^ポトラン$' 2>/dev/null); do
    pid=$(xprop -id "$w" _NET_WM_PID 2>/dev/null | awk '{ print $3 }')
    [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe")" = "$prefix/bin/potoran" ] && launched=$pid
  done
  [ -n "$launched" ] && break
  sleep 0.1
done
if [ -z "$launched" ]; then
  fail "prefix entry" "no window of $prefix/bin/potoran: $(head -c 300 "$tmp/gio.log")"
elif [ "$(readlink "/proc/$launched/cwd")" != "$prefix/share/potoran" ]; then
  fail "prefix entry" "the program runs in $(readlink "/proc/$launched/cwd")"
else
  pass "the private prefix's entry starts its program by its full path, in its data folder"
fi
end_launched

# 5: removed, leaving nothing behind.
dpkg_waiting -r potoran >"$tmp/remove.log" 2>&1 || true
left=""
for f in /usr/bin/potoran /usr/share/potoran "$entry" /usr/share/doc/potoran \
  /usr/share/man/man1/potoran.1.gz \
  /usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/potoran.png; do
  [ -e "$f" ] && left+=" $f"
done
status=$(package_status)
if [ -z "$left" ] && { [ -z "$status" ] || [ "$status" = un ] || [ "$status" = pn ]; }; then
  installed=""
  pass "dpkg -r removes it and all its files"
else
  fail "dpkg -r" "status '$status', left:${left:- nothing} $(tail -n 3 "$tmp/remove.log")"
fi

# 6: the copy found installed, back as it was.
if [ -n "$saved" ]; then
  dpkg_waiting -i "$saved" >"$tmp/restore.log" 2>&1 || true
  bad=""
  [ "$(package_status)" = ii ] || bad+=" status $(package_status);"
  [ "$(dpkg-query -W -f='${Version}' potoran 2>/dev/null)" = "$found_version" ] ||
    bad+=" version $(dpkg-query -W -f='${Version}' potoran 2>/dev/null);"
  package_sums >"$tmp/restored.sums" 2>/dev/null || true
  cmp -s "$tmp/saved.sums" "$tmp/restored.sums" || bad+=" files differ;"
  # The copy made again lists the root folder (/.) besides, as every package dpkg-deb builds.
  dpkg-query -L potoran 2>/dev/null | sort >"$tmp/restored.list" || true
  cmp -s <(grep -vx '/\.' "$tmp/saved.list") <(grep -vx '/\.' "$tmp/restored.list") ||
    bad+=" file list differs: $(diff "$tmp/saved.list" "$tmp/restored.list" | grep '^[<>]' |
      head -n 4 | tr '\n' ' ');"
  dpkg -s potoran >"$tmp/restored.status" 2>/dev/null || true
  diff -u "$tmp/saved.status" "$tmp/restored.status" >"$tmp/status.diff" ||
    bad+=" dpkg -s differs: $(grep '^[-+][^-+]' "$tmp/status.diff" | head -n 6 | tr '\n' ' ');"
  if [ -z "$bad" ]; then
    pass "potoran $found_version, found installed, is back: the same dpkg -s, files and contents"
  else
    fail "putting back potoran $found_version" "$bad $(tail -n 3 "$tmp/restore.log")"
  fi
fi

finish
