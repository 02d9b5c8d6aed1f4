#!/bin/bash
# Preview benchmark: makes an 11 s 1080p60 recording, then plays it in the preview with the
# typical look (the export bench's scene: bench/TypicalLookClip.h), then with every look
# layer on (build/bench/bench_preview); last, the frames each dropped. Run from the
# repository root after a build; on fewer cores: taskset -c 0-3 bench/preview-1080p60.sh
set -euo pipefail
build=${BUILD:-build}
work=$(mktemp -d /tmp/velnor-bench-preview.XXXXXX)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=s=1920x1080:r=60:d=11" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "$work/rec.mov"
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== the typical look (load: $load)"
"$build/bench/bench_preview" "$work/rec.mov" | tee "$work/typical.out"
echo "typical look load: $load" >>"$work/typical.out"
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== every layer on (load: $load)"
"$build/bench/bench_preview" every-layer "$work/rec.mov" | tee "$work/every-layer.out"
echo "every layer load: $load" >>"$work/every-layer.out"
echo "== dropped frames"
for look in typical every-layer; do
  echo "$(grep '^frames dropped' "$work/$look.out") (load before: $(sed -n 's/.* load: //p' "$work/$look.out"))"
done
