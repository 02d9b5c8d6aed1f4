#!/usr/bin/env bash
# Export benchmark: a generated 10 s 1920x1080 60 fps recording exported with the web1080
# preset (H.264, 12 Mbit/s, key frame every 60 frames, MP4) by our exporter, then scaled
# and encoded by the ffmpeg command line with the same encoder settings (libx264 veryfast,
# yuv420p) and the same threads: both encoders pick their own count for the cores they
# may use, and our compositor uses one thread per core. Run twice: as recorded, and with a
# speed ramp at twice the speed throughout (ffmpeg: setpts=PTS/2 at 60 fps, so both make
# half the frames), and with every look layer on (bench_export layers, against the same
# plain ffmpeg encode, and against ffmpeg's plain encode of the every-layer export's own
# frames). Prints wall time, CPU time, peak memory and the ratios. To measure on
# two cores: taskset -c 0,1 bench/export-web1080.sh
#   bench/export-web1080.sh [build-folder] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-10}
threads=$(nproc)

work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A recording as the capture writes it: H.264 in QuickTime.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=60:d=$seconds" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -y "$work/recording.mov"

measure() {   # label, command...: wall s, user s, system s, peak KiB
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/$label.time" "$@"
  read -r wall user sys peak <"$work/$label.time"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/$label.mp4")
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v m="$peak" -v f="$frames" 'BEGIN {
    printf "%-12s %6.2f s wall, %6.2f s CPU, %6.0f MiB peak, %d frames\n", l, w, u + s, m / 1024, f }'
}

ratio() {   # ours, theirs
  read -r a _ <"$work/$1.time"
  read -r b _ <"$work/$2.time"
  awk -v l="$1 / $2" -v a="$a" -v b="$b" 'BEGIN { printf "ratio %-28s (wall time): %.2f\n", l, a / b }'
}

echo "Exporting ${seconds} s of 1920x1080 at 60 fps with web1080 on $threads cores (load: $(cut -d' ' -f1-3 /proc/loadavg))"
QT_QPA_PLATFORM=offscreen measure velnor "$build/bench/bench_export" "$work/recording.mov" "$work/velnor.mp4"
measure ffmpeg ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" \
  -vf scale=1920:1080 -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 12000000 -g 60 -r 60 \
  -an -f mp4 -y "$work/ffmpeg.mp4"
QT_QPA_PLATFORM=offscreen measure velnor-ramp "$build/bench/bench_export" ramp "$work/recording.mov" "$work/velnor-ramp.mp4"
measure ffmpeg-ramp ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" \
  -vf setpts=PTS/2,scale=1920:1080 -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 12000000 -g 60 -r 60 \
  -an -f mp4 -y "$work/ffmpeg-ramp.mp4"

QT_QPA_PLATFORM=offscreen measure velnor-layers "$build/bench/bench_export" layers "$work/recording.mov" "$work/velnor-layers.mp4"
# The same plain encode, of the every-layer export's own frames: how much of that export's
# time the encoder alone needs for its look (film grain costs x264 more than testsrc2 does).
measure ffmpeg-layers ffmpeg -nostdin -hide_banner -loglevel error -i "$work/velnor-layers.mp4" \
  -vf scale=1920:1080 -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 12000000 -g 60 -r 60 \
  -an -f mp4 -y "$work/ffmpeg-layers.mp4"

ratio velnor ffmpeg
ratio velnor-ramp ffmpeg-ramp
ratio velnor-layers ffmpeg
ratio velnor-layers ffmpeg-layers
