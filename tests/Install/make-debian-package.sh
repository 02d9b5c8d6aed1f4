#!/usr/bin/env bash
# Makes the .deb from the build folder's install rules into a folder of its own, for the tests
# that read it; an earlier run's package is removed first, so a failed build leaves none.
set -euo pipefail
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
log="$out/cpack.log"
(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$log" 2>&1) \
  || { cat "$log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$out"/cpack/velnor-screen_*.deb)
[ -f "${debs[0]}" ] || { cat "$log" >&2; echo "FAIL: no .deb made" >&2; exit 1; }
mv "${debs[0]}" "$out/"
rm -rf "$out/cpack"
echo "made $(basename "${debs[0]}")"
