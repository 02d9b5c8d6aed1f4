#!/usr/bin/env bash
# Installs the build into a temporary prefix, validates the desktop entry and the AppStream
# description, and starts the installed binary (away from the build tree) until its window
# shows on the test X server.
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/velnor-install-XXXXXX)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

for file in bin/velnor-screen \
            share/applications/velnor-screen.desktop \
            share/metainfo/tech.tarnwick.velnor.screen.metainfo.xml \
            share/velnor-screen/LUTs share/velnor-screen/Wallpapers; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
for size in 16 32 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/velnor-screen.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is $(file -b "$icon")"
done
[ -n "$(ls "$prefix/share/velnor-screen/LUTs")" ] || fail "no looks installed"
[ -n "$(ls "$prefix/share/velnor-screen/Wallpapers")" ] || fail "no wallpapers installed"

desktop-file-validate "$prefix/share/applications/velnor-screen.desktop" || fail "desktop entry"
grep -qx 'MimeType=x-scheme-handler/velnor-screen;' "$prefix/share/applications/velnor-screen.desktop" \
  || fail "the desktop entry does not handle velnor-screen: links"
appstreamcli validate --no-net "$prefix/share/metainfo/tech.tarnwick.velnor.screen.metainfo.xml" || fail "metainfo"

# The installed copy runs on its own: no build folder on its path, a user of its own.
[ -n "${DISPLAY:-}" ] || fail "no X display to start the application on"
home="$work/home"
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" VELNOR_API_PORT=0 \
  QT_QPA_PLATFORM=xcb "$prefix/bin/velnor-screen" >"$work/app.log" 2>&1 &
app_pid=$!
# Waits for the window itself; the cap only ends a run whose application never shows one.
if ! timeout 120 xdotool search --sync --onlyvisible --pid "$app_pid" >/dev/null 2>&1; then
  cat "$work/app.log" >&2
  fail "the installed application showed no window"
fi
kill -0 "$app_pid" || fail "the installed application exited"
echo "installed application: files valid, window shown"
