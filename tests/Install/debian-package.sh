#!/usr/bin/env bash
# Reads back the .deb that make-debian-package.sh made: its files, its control fields and
# dependencies on the Debian packages the program uses at run time (nothing is installed
# into the system).
set -euo pipefail
deb=$(ls "$1"/velnor-screen_*.deb)
work=$(mktemp -d /tmp/velnor-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dpkg-deb --contents "$deb" >"$work/contents"
for file in ./usr/bin/velnor-screen \
            ./usr/share/applications/velnor-screen.desktop \
            ./usr/share/metainfo/tech.tarnwick.velnor.screen.metainfo.xml \
            ./usr/share/icons/hicolor/256x256/apps/velnor-screen.png \
            ./usr/share/velnor-screen/LUTs/ ./usr/share/velnor-screen/Wallpapers/ \
            ./usr/share/man/man1/velnor-screen.1.gz \
            ./usr/share/doc/velnor-screen/copyright ./usr/share/doc/velnor-screen/changelog.gz; do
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

# Each file the copyright file speaks of is in the package.
dpkg-deb --fsys-tarfile "$deb" | tar -xf - -C "$work" ./usr/share/doc/velnor-screen/copyright \
  ./usr/share/metainfo/tech.tarnwick.velnor.screen.metainfo.xml
sed -n 's/^Files: //p' "$work/usr/share/doc/velnor-screen/copyright" | while read -r file; do
  [ "$file" = "*" ] || grep -q " ./$file\$" "$work/contents" || fail "the copyright file names $file, which is not in the package"
done

# The long description says in the same words what the AppStream description does.
dpkg-deb --field "$deb" Description >"$work/description"
python3 - "$work/description" "$work/usr/share/metainfo/tech.tarnwick.velnor.screen.metainfo.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
described = [[]]
for line in open(sys.argv[1], encoding="utf-8").read().splitlines()[1:]:   # after the summary
    if line.strip() == ".":
        described.append([])
    else:
        described[-1] += line.split()
described = [" ".join(words) for words in described]
shipped = [" ".join("".join(p.itertext()).split()) for p in ET.parse(sys.argv[2]).getroot().find("description").iter("p")]
if described != shipped:
    sys.exit(f"FAIL: the package's description {described} is not the metainfo's {shipped}")
PY
echo "package: $(basename "$deb"), $(wc -l <"$work/contents") entries"
