#!/usr/bin/env bash
# Export memory at length: generated 1920x1080 60 fps recordings of 10 seconds and 1 minute (and
# 10 minutes with --ten; any lengths in seconds with --lengths 60,600) with a system audio (a tone) and
# a microphone (speech-like bursts), exported with the typical look, the default audio mix
# and cursor and input events at 120 Hz (bench_export typical, web1080: H.264 12 Mbit/s, key
# frame every 60 frames, MP4), beside ffmpeg's plain encode of the same file with the same
# encoder settings (libx264 veryfast, yuv420p, AAC 192 kbit/s). Prints, per length, the whole
# process's peak (libraries, Qt, pools and all, as the system counts it) against ffmpeg's whole
# peak and their ratio; beside it what the process held before the export and what the export
# added to that; then the wall times and their ratio. With --rounds N each length runs
# N times, ours and ffmpeg's in turn, and the line gives the highest peaks, the median wall
# times and the range of the rounds' own wall ratios (single runs on a shared machine vary),
# and the median processor time (user and system) of each, which a busy machine disturbs less.
# Our times are the export's own, without the program's start and end (bench_export's line).
# With --look pointer the export draws the pointer and its click rings too (bench_export pointer).
#   bench/export-memory.sh [build-folder] [--ten] [--lengths S,S] [--rounds N] [--look typical|pointer]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build
lengths=(10 60)
rounds=1
look=typical
while [ $# -gt 0 ]; do
  case $1 in
    --ten) lengths+=(600); shift ;;
    --lengths) IFS=, read -r -a lengths <<<"$2"; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --look) look=$2; shift 2 ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done

work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "Export memory, 1920x1080 at 60 fps with web1080, the $look look, on $(nproc) cores"
for seconds in "${lengths[@]}"; do
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=60:d=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
    -f lavfi -i "aevalsrc=0.5*sin(2*PI*300*t)*lt(mod(t\,3)\,1.6):s=48000:d=$seconds" \
    -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_f32le \
    -y "$work/recording.mov"
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  : >"$work/rounds"
  for ((r = 1; r <= rounds; r++)); do
    QT_QPA_PLATFORM=offscreen \
      "$build/bench/bench_export" "$look" "$work/recording.mov" "$work/velnor.mp4" 2>/dev/null >"$work/velnor.out"
    /usr/bin/time -f "%e %M %U %S" -o "$work/ffmpeg.time" \
      ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" -map 0:v -map 0:a:0 \
      -vf scale=1920:1080 -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 12000000 -g 60 -r 60 \
      -c:a aac -b:a 192k -ar 48000 -ac 2 -f mp4 -y "$work/ffmpeg.mp4"
    # The export's own wall and processor time, without the program's start and end.
    read -r _ wall _ _ cpu _ < <(grep '^export:' "$work/velnor.out")
    read -r ffwall ffpeak ffuser ffsys <"$work/ffmpeg.time"
    read -r _ before _ _ _ _ peak _ _ added _ <"$work/velnor.out"
    echo "$wall $ffwall $added $peak $before $ffpeak $cpu 0 $ffuser $ffsys" >>"$work/rounds"
    rm -f "$work"/*.mp4
  done
  awk -v m="$seconds" -v l="$load" -v n="$rounds" '
    function median(v, k,   i, j, t) {   # sorts v[1..k] and returns its middle
      for (i = 2; i <= k; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
      return v[int((k + 1) / 2)]
    }
    { w[NR] = $1; fw[NR] = $2; r[NR] = $1 / $2; c[NR] = $7 + $8; fc[NR] = $9 + $10
      if ($4 > p) { p = $4; b = $5; a = $3 }
      if ($6 > f) f = $6 }
    END {
      mw = median(w, NR); mf = median(fw, NR); mc = median(c, NR); mfc = median(fc, NR); lo = hi = r[1]
      for (i = 2; i <= NR; i++) { if (r[i] < lo) lo = r[i]; if (r[i] > hi) hi = r[i] }
      printf "%s: peak %4d MiB, ffmpeg %4d MiB: ratio %.2f (before the export %3d, it adds %4d); wall %6.1f s / %6.1f s: ratio %.2f",
        m % 60 ? m " s" : sprintf("%2d min", m / 60), p, f / 1024, p / (f / 1024), b, a, mw, mf, mw / mf
      if (n > 1) printf " (medians of %d rounds, rounds %.2f-%.2f)", n, lo, hi
      printf "; CPU %6.1f s / %6.1f s: ratio %.2f", mc, mfc, mc / mfc
      printf " (load %s)\n", l }' "$work/rounds"
done
