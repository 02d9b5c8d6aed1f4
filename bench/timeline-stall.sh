#!/bin/bash
# Timeline stall benchmark: makes a 10-minute 1280x720 recording with sound, then opens it
# cut into 50 clips and as one clip, zooms and plays (build/bench/bench_timeline_stall).
# Run from the repository root after a build; SECONDS_LONG shortens the recording, and
# RECORDING=file takes a recording already made instead (the hour that bench/project-open.sh
# keeps: RECORDING=build/bench-media/rec-1080p60-3600s.mov SECONDS_LONG=3600).
set -euo pipefail
build=${BUILD:-build}
seconds=${SECONDS_LONG:-600}
work=$(mktemp -d /tmp/velnor-bench-stall.XXXXXX)
trap 'rm -rf "$work"' EXIT
recording=${RECORDING:-}
if [ -z "$recording" ]; then
  recording="$work/rec.mp4"
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=s=1280x720:r=30:d=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
    -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -c:a aac "$recording"
fi
for clips in 50 1; do
  echo "== $clips clips (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  VELNOR_BENCH_SECONDS=$seconds "$build/bench/bench_timeline_stall" "$clips" "$recording"
done
