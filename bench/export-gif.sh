#!/usr/bin/env bash
# GIF benchmark: a generated screen recording (1920x1080 at 60 fps, 14 s unless told: a still
# desktop, a pointer moving over it and a bar that grows as if typed into) as the gif
# preset's GIF of a 16:9 project (800x450 at 25 fps):
#   velnor-gif      our exporter, from the recording (decoding, composing, writing);
#   velnor-writer   our GIF writer alone (its own time, without reading the frames), from the
#                   recording's frames at the GIF's size and rate (a lossless movie);
#   ffmpeg-2pass    ffmpeg's two-pass palette GIF of the same frames: palettegen over all of
#                   them, then paletteuse (its defaults: one palette, sierra2_4a dither, each
#                   frame cropped to what changed with unchanged pixels transparent), reading
#                   the frames included.
# Prints wall time, CPU time, peak memory, file size, and how close each GIF comes to the
# frames (PSNR over the frames); then the size and time of ours against ffmpeg's.
#   bench/export-gif.sh [build-folder] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-14}

work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=s=1920x1080:r=1:d=1" \
  -f lavfi -i "color=0x202020:s=28x28:r=60:d=$seconds" \
  -filter_complex "[0]loop=loop=-1:size=1,fps=60,trim=duration=$seconds,setpts=N/60/TB,drawbox=x=300:y=700:w='40+12*floor(t*4)':h=30:color=0x3050a0:t=fill[desk];[desk][1]overlay=x='mod(200+300*t\,1800)':y='300+200*sin(t*2)':shortest=1" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -y "$work/recording.mov"
# The frames a GIF of it shows, kept whole.
ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" -vf "fps=25,scale=800:450" \
  -c:v ffv1 -pix_fmt bgra -y "$work/frames.mkv"

measure() {   # label, output, command...: wall s, CPU s, peak MiB, KiB, PSNR
  local label=$1 output=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$work/$label.time" "$@" >"$work/$label.out" 2>/dev/null
  read -r wall user sys peak <"$work/$label.time"
  # Ours: the export's own times, without the program's start and end.
  if read -r _ w _ _ c _ < <(grep '^export:' "$work/$label.out"); then wall=$w; user=$c; sys=0; fi
  size=$(stat -c %s "$output")
  psnr=$(ffmpeg -nostdin -hide_banner -i "$output" -i "$work/frames.mkv" \
    -lavfi "[0]format=rgb24[a];[1]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1)
  echo "$label $wall $user $sys $peak $size $psnr" >>"$work/lines"
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v m="$peak" -v z="$size" -v p="$psnr" 'BEGIN {
    printf "%-14s %6.2f s wall, %6.2f s CPU, %5.0f MiB peak, %7.0f KiB, PSNR %s dB\n", l, w, u + s, m / 1024, z / 1024, p }'
}

echo "GIF of ${seconds} s of a 1920x1080 60 fps screen recording, 800x450 at 25 fps, on $(nproc) cores (load: $(cut -d' ' -f1-3 /proc/loadavg))"
QT_QPA_PLATFORM=offscreen measure velnor-gif "$work/velnor.gif" \
  "$build/bench/bench_export" gif "$work/recording.mov" "$work/velnor.gif"
QT_QPA_PLATFORM=offscreen measure velnor-writer "$work/writer.gif" \
  "$build/bench/bench_export" gifframes "$work/frames.mkv" "$work/writer.gif"
measure ffmpeg-2pass "$work/ffmpeg.gif" ffmpeg -nostdin -hide_banner -loglevel error -i "$work/frames.mkv" \
  -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" -loop 0 -y "$work/ffmpeg.gif"
awk '{ wall[$1] = $2; size[$1] = $6 } END {
  printf "ratio velnor-writer / ffmpeg-2pass: size %.2f, wall time %.2f\n", size["velnor-writer"] / size["ffmpeg-2pass"], wall["velnor-writer"] / wall["ffmpeg-2pass"]
  printf "ratio velnor-gif / ffmpeg-2pass:    size %.2f, wall time %.2f\n", size["velnor-gif"] / size["ffmpeg-2pass"], wall["velnor-gif"] / wall["ffmpeg-2pass"] }' "$work/lines"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
