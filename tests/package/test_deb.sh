#!/usr/bin/env bash
# The Debian package end to end: cmake --install writes the desktop entry for its prefix; cpack
# builds the package; its control fields and contents are checked; it is installed on this
# machine; the program is started from its installed desktop entry under a private Xvfb, shows
# the title as the replay does and ends from its end button; the package is removed again.
# Usage: test_deb.sh BUILD_DIR   (as root, or with sudo needing no password)
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/../xvfb/lib.sh"
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
lib_need cmake cpack dpkg dpkg-deb dpkg-query desktop-file-validate Xvfb xdotool xwininfo \
  import convert compare identify ldd
[ -f "$build/CMakeCache.txt" ] && [ -x "$build/potoran-replay" ] ||
  { echo "$build is not a built tree" >&2; exit 2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}
as_root true 2>/dev/null || { echo "needs root or sudo without a password" >&2; exit 2; }

# Whatever is installed is left alone: the test removes what it installs.
package_status() {
  dpkg-query -W -f='${db:Status-Abbrev}' potoran 2>/dev/null | tr -d ' ' || true
}
case "$(package_status)" in
  "" | un | pn) ;;
  *)
    echo "potoran is installed on this machine; remove it first (dpkg -r potoran)" >&2
    exit 2
    ;;
esac

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 2; }

lib_init "$build" "$root/data"
installed=""
# The shared cleanup, and the package removed when the test installed it and did not remove it.
cleanup() {
  lib_cleanup
  if [ -n "$installed" ] && package_status | grep -q '^[^up]'; then
    as_root dpkg -r potoran >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The value of KEY in the [Desktop Entry] group of desktop file $1.
entry_value() {
  awk -v key="$2" -F= '
    /^\[/ { group = $0 }
    group == "[Desktop Entry]" && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# Checks the desktop file $1 validates and names the data folder $2; prints what is wrong.
entry_problems() {
  local out
  out=$(desktop-file-validate "$1" 2>&1) || { echo "does not validate: $out"; return; }
  grep -q 'error:' <<<"$out" && { echo "$out"; return; }
  local want=("Type=Application" "Name=ポトラン" "Exec=potoran" "Path=$2" "Icon=potoran"
    "Terminal=false" "Categories=Education;Science;")
  local w key
  for w in "${want[@]}"; do
    key=${w%%=*}
    [ "$key=$(entry_value "$1" "$key")" = "$w" ] || echo "$key=$(entry_value "$1" "$key"), not $w"
  done
  [ -n "$(entry_value "$1" Comment)" ] || echo "no Comment"
  LC_ALL=C grep -q '[^ -~]' <<<"$(entry_value "$1" 'Comment[ja]')" || echo "no Japanese Comment[ja]"
}

# 1: cmake --install to a private prefix writes the entry for that prefix.
prefix=$tmp/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  fail "cmake --install" "$(tail -n 5 "$tmp/install.log")"
elif problems=$(entry_problems "$prefix/share/applications/potoran.desktop" \
  "$prefix/share/potoran") && [ -z "$problems" ] && [ -x "$prefix/bin/potoran" ] &&
  cmp -s "$prefix/share/potoran/TIzu.SAT" "$root/data/TIzu.SAT"; then
  pass "cmake --install: program, data and an entry for its prefix"
else
  fail "cmake --install" "${problems:-program or data missing}"
fi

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

# Exactly these files, all under /usr.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$tmp/contents"
sort >"$tmp/expected" <<EOF
./usr/bin/potoran
./usr/share/applications/potoran.desktop
./usr/share/doc/potoran/FONTS-COPYRIGHT.txt
./usr/share/doc/potoran/MAP-SOURCES.txt
./usr/share/doc/potoran/map/COPYING
./usr/share/doc/potoran/map/COPYING.LESSER
./usr/share/doc/potoran/map/README.txt
./usr/share/icons/hicolor/128x128/apps/potoran.png
./usr/share/icons/hicolor/256x256/apps/potoran.png
./usr/share/icons/hicolor/48x48/apps/potoran.png
./usr/share/potoran/TIzu.RGB
./usr/share/potoran/TIzu.SAT
EOF
if diff -u "$tmp/expected" "$tmp/contents" >"$tmp/contents.diff"; then
  pass "contents: the program, data, notices, entry and icons under /usr"
else
  fail "contents" "$(cat "$tmp/contents.diff")"
fi

# 3: installed on this machine.
installed=yes
if as_root dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 && [ "$(package_status)" = ii ]; then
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
problems=$(entry_problems "$entry" /usr/share/potoran)
if [ -z "$problems" ]; then pass "desktop entry validates, starts potoran in /usr/share/potoran"; else
  fail "desktop entry" "$problems"; fi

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

# 5: removed, leaving nothing behind.
as_root dpkg -r potoran >"$tmp/remove.log" 2>&1 || true
left=""
for f in /usr/bin/potoran /usr/share/potoran "$entry" /usr/share/doc/potoran \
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

finish
