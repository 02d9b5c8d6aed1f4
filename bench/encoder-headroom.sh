#!/usr/bin/env bash
# How much room the encoder leaves for composing beside it: ffmpeg's plain web1080 encode
# (libx264 veryfast, yuv420p, 12 Mbit/s, key frame every 60 frames) of a generated 1920x1080
# 60 fps movie (10 s unless told), alone and with N busy loops beside it (2 unless told),
# once at the lowest priority the system has (SCHED_IDLE: they run only on a core nothing
# else wants) and once at the normal one. The encoder keeps its threads busy only part of
# the time, so the cores look partly idle while it runs; if that idle time were free, the
# idle-priority loops would not slow the encode at all. Each round runs the three in turn;
# the lines give the median wall times and their ratios to the encode alone.
#   bench/encoder-headroom.sh [seconds] [--loops N] [--rounds N]
set -euo pipefail
seconds=10
loops=2
rounds=3
while [ $# -gt 0 ]; do
  case $1 in
    --loops) loops=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) seconds=$1; shift ;;
  esac
done

work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
spinners=()
cleanup() {
  if [ ${#spinners[@]} -gt 0 ]; then kill "${spinners[@]}" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=60:d=$seconds" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -y "$work/recording.mov"

encode() {   # label: one encode, its wall time appended to label.times
  /usr/bin/time -f "%e" -a -o "$work/$1.times" ffmpeg -nostdin -hide_banner -loglevel error \
    -i "$work/recording.mov" -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 12000000 -g 60 -r 60 \
    -an -f mp4 -y "$work/out.mp4"
}

beside() {   # label, chrt arguments...: one encode with the loops running at that priority
  local label=$1
  shift
  spinners=()
  for ((n = 0; n < loops; n++)); do
    chrt "$@" bash -c 'while :; do :; done' &
    spinners+=($!)
  done
  encode "$label"
  kill "${spinners[@]}" 2>/dev/null || true
  wait "${spinners[@]}" 2>/dev/null || true
  spinners=()
}

median() { sort -n "$work/$1.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Encoding ${seconds} s of 1920x1080 at 60 fps on $(nproc) cores, $loops loops beside it, $rounds rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))"
for ((r = 1; r <= rounds; r++)); do
  encode alone
  beside idle --idle 0
  beside normal --other 0
done
alone=$(median alone)
for label in alone idle normal; do
  awk -v l="$label" -v m="$(median "$label")" -v a="$alone" 'BEGIN {
    printf "%-7s %6.2f s wall (median), %.2f of the encode alone\n", l, m, m / a }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
