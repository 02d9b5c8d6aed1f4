#!/bin/bash
# Open-to-idle benchmark: 1920x1080 60 fps recordings with sound of 1, 2 and 10 minutes,
# each opened in the editor as a one-clip project for the first time and then twice more
# (build/bench/bench_project_open); beside them, the movie's own decode (ffmpeg) of the
# frames the first open drew: the preview's first frame and the filmstrip frames on screen.
# The recordings take minutes to make, so they are made once and kept in the build folder
# (bench-media/). Run from the repository root after a build; LENGTHS="600" for one length,
# CLIPS=50 to cut each recording into clips.
set -euo pipefail
build=${BUILD:-build}
lengths=${LENGTHS:-60 120 600}
clips=${CLIPS:-1}
media="$build/bench-media"
mkdir -p "$media"
work=$(mktemp -d /tmp/velnor-bench-open.XXXXXX)
trap 'rm -rf "$work"' EXIT

for seconds in $lengths; do
  movie="$media/rec-1080p60-${seconds}s.mov"
  if [ ! -f "$movie" ]; then
    ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=s=1920x1080:r=60:d=$seconds" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
      -c:v libx264 -preset ultrafast -threads 2 -g 60 -pix_fmt yuv420p -c:a aac -shortest "$movie.part.mov"
    mv "$movie.part.mov" "$movie"
  fi
  bundle="$work/Open-$seconds.velnorscreen"
  for run in 1 2 3; do
    echo "== ${seconds} s, open $run (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    VELNOR_BENCH_SECONDS=$seconds "$build/bench/bench_project_open" "$bundle" "$movie" "$clips" 2>/dev/null \
      | tee "$work/open-$run.txt" | grep -v '^frames drawn at:'
  done
  times=$(grep -m1 '^frames drawn at:' "$work/open-1.txt" | cut -d: -f2)
  /usr/bin/time -f "%e %U %S" -o "$work/ffmpeg.time" bash -c '
    movie=$1
    shift
    for at in 0 "$@"; do
      ffmpeg -nostdin -hide_banner -loglevel error -ss "$at" -i "$movie" -an -frames:v 1 -f null -
    done' _ "$movie" $times
  read -r wall user sys <"$work/ffmpeg.time"
  awk -v n="$(($(wc -w <<<"$times") + 1))" -v w="$wall" -v u="$user" -v s="$sys" -v at="$times" 'BEGIN {
    printf "ffmpeg decode of the %d frames drawn (0%s): %.2f s wall, %.2f s of processor time\n", n, at, w, u + s }'
done
