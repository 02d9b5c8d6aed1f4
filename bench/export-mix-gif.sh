#!/usr/bin/env bash
# Export benchmark, audio and GIF: a generated 10 s 1920x1080 60 fps recording with a
# system-audio track (a tone) and a microphone track (tone bursts) exported
#  - with the default audio settings (render, then the mix with ducking and noise
#    suppression) by our exporter, against the equivalent two ffmpeg command lines: the
#    render, then a mix with the system audio ducked by the microphone, picture copied;
#  - as the gif preset's GIF of a 16:9 project (800x450 at 25 fps) by our exporter, against
#    the palettegen/paletteuse command line with a palette per frame (bench/export-gif.sh
#    measures it against the two-pass palette GIF of the same frames).
# Prints wall time, CPU time, peak memory and file size of each.
#   bench/export-mix-gif.sh [build-folder] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-10}

work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=60:d=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -f lavfi -i "aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t\,4)\,2):s=48000:d=$seconds" \
  -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_f32le \
  -y "$work/recording.mov"

measure() {   # label, output, command...: wall s, user s, system s, peak KiB, size
  local label=$1 output=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$work/$label.time" "$@"
  read -r wall user sys peak <"$work/$label.time"
  size=$(stat -c %s "$output")
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v m="$peak" -v z="$size" 'BEGIN {
    printf "%-14s %6.2f s wall, %6.2f s CPU, %6.0f MiB peak, %8.0f KiB\n", l, w, u + s, m / 1024, z / 1024 }'
}

two_step() {
  ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" \
    -vf scale=1920:1080 -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 12000000 -g 60 -r 60 \
    -an -f mp4 -y "$work/ffmpeg-video.mp4"
  ffmpeg -nostdin -hide_banner -loglevel error -i "$work/ffmpeg-video.mp4" -i "$work/recording.mov" \
    -filter_complex "[1:a:1]asplit[key][mic];[1:a:0][key]sidechaincompress=threshold=0.05:ratio=8[ducked];[ducked][mic]amix=inputs=2:normalize=0[mix]" \
    -map 0:v -map "[mix]" -c:v copy -c:a aac -b:a 192k -ar 48000 -ac 2 -f mp4 -y "$work/ffmpeg-mix.mp4"
}

echo "Exporting ${seconds} s of 1920x1080 at 60 fps with two audio tracks on $(nproc) cores"
QT_QPA_PLATFORM=offscreen measure velnor-mix "$work/velnor-mix.mp4" \
  "$build/bench/bench_export" mix "$work/recording.mov" "$work/velnor-mix.mp4"
export -f two_step
export work
measure ffmpeg-mix "$work/ffmpeg-mix.mp4" bash -c two_step
QT_QPA_PLATFORM=offscreen measure velnor-gif "$work/velnor.gif" \
  "$build/bench/bench_export" gif "$work/recording.mov" "$work/velnor.gif"
measure ffmpeg-gif "$work/ffmpeg.gif" ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" \
  -vf "fps=25,scale=800:450,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1" \
  -loop 0 -y "$work/ffmpeg.gif"
