#!/usr/bin/env bash
# Makes the .deb from the build folder and reads it back: its files, and dependencies on the
# Debian packages the program uses at run time (nothing is installed into the system).
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/velnor-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/velnor-screen_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { cat "$work/cpack.log" >&2; fail "no .deb made"; }

dpkg-deb --contents "$deb" >"$work/contents"
for file in ./usr/bin/velnor-screen \
            ./usr/share/applications/velnor-screen.desktop \
            ./usr/share/metainfo/tech.tarnwick.velnor.screen.metainfo.xml \
            ./usr/share/icons/hicolor/256x256/apps/velnor-screen.png \
            ./usr/share/velnor-screen/LUTs/ ./usr/share/velnor-screen/Wallpapers/; do
  grep -q " $file\$" "$work/contents" || { cat "$work/contents" >&2; fail "$file is not in the package"; }
done

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for package in libqt6widgets6 libqt6network6 libavcodec libavformat libswscale libpulse0 libsecret-1-0 \
               libpipewire-0.3-0 libpocketsphinx libxcb1 libopencv-core pocketsphinx-en-us opencv-data libqt6svg6 \
               fonts-dejavu-core fonts-noto-core xdg-utils; do
  case ", $depends" in
    *", $package"*) ;;
    *) fail "the package does not depend on $package" ;;
  esac
done
[ "$(dpkg-deb --field "$deb" Package)" = velnor-screen ] || fail "package name"
echo "package: $(basename "$deb"), $(wc -l <"$work/contents") entries"
