#!/usr/bin/env bash
# Export benchmark: a generated 1920x1080 60 fps recording (10 s unless told) exported with
# the web1080 preset (H.264, 12 Mbit/s, key frame every 60 frames, MP4) by our exporter, then
# scaled and encoded by the ffmpeg command line with the same encoder settings (libx264
# veryfast, yuv420p) and the same threads: both encoders pick their own count for the cores
# they may use, and our compositor uses one thread per core. Four looks:
#   plain   as recorded, against ffmpeg's plain encode;
#   ramp    a speed ramp at twice the speed throughout (ffmpeg: setpts=PTS/2 at 60 fps, so
#           both make half the frames);
#   layers  every look layer on (bench_export layers), against ffmpeg's plain encode of the
#           every-layer export's own frames (and, with plain, against plain's ffmpeg encode);
#           and against ffmpeg decoding the recording while it encodes the frames exactly as
#           composed (ffmpeg-exact: a near-lossless copy made once, read raw; at 10 s some
#           2 GB in the temporary folder), since the 12 Mbit/s copy has lost some of the film
#           grain that x264 works on in ours;
#   typical the typical look (bench_export typical: the standard background and frame, cursor
#           and input events at 120 Hz, see TypicalLookClip.h), against ffmpeg's plain encode
#           of the typical export's own frames and of the recording, with the peak memory of
#           each and its ratio.
# Each round runs every command once, ours and ffmpeg's in turn, so a machine that slows
# down for a while slows both; the lines give each command's median over the rounds (wall
# time, CPU time, peak memory; ours the export's own times, without the program's start and
# end, and how long the encoder waited for frames) and the ratios of the medians, with the
# range of the rounds' own ratios, of the wall times and of the CPU times (user and system),
# which on a machine with fewer cores than the encoder can use are its wall time.
# --cores 2,4 runs the whole measurement once per count, pinned with taskset to that many of
# the last processors the script may use (the first ones take the machine's other work);
# without it, on every processor the script may use.
#   bench/export-web1080.sh [build-folder] [seconds] [--rounds N] [--looks plain,ramp,layers,typical] [--cores N,M]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build
seconds=10
rounds=3
looks=plain,ramp,layers,typical
cores=
passed=()
positional=0
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; passed+=("$1" "$2"); shift 2 ;;
    --looks) looks=$2; passed+=("$1" "$2"); shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    *)
      if [ $positional -eq 0 ]; then build=$(cd "$1" && pwd); else seconds=$1; fi
      positional=$((positional + 1))
      shift ;;
  esac
done
if [ -n "$cores" ]; then
  mapfile -t usable < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; c++) print c }')
  for count in ${cores//,/ }; do
    if [ "$count" -gt "${#usable[@]}" ]; then
      echo "Only ${#usable[@]} processors to pin $count cores to" >&2
      exit 1
    fi
    pinned=$(IFS=,; echo "${usable[*]: -$count}")
    echo "== pinned to processors $pinned"
    taskset -c "$pinned" "$0" "$build" "$seconds" "${passed[@]}"
  done
  exit 0
fi
threads=$(nproc)
wants() { [[ ",$looks," == *",$1,"* ]]; }

work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A recording as the capture writes it: H.264 in QuickTime.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=60:d=$seconds" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -y "$work/recording.mov"

encode=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 12000000 -g 60 -r 60 -an -f mp4)

run() {   # label, round, command...: its wall s, user s, system s, peak KiB in label.round.time
  local label=$1 round=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$work/$label.$round.time" "$@" >"$work/$label.$round.out" 2>/dev/null
  # Ours: the export's own wall and processor time, without the program's start and end,
  # which an export in the running application does not pay.
  if read -r _ wall _ _ cpu _ < <(grep '^export:' "$work/$label.$round.out"); then
    read -r _ _ _ peak <"$work/$label.$round.time"
    echo "$wall $cpu 0 $peak" >"$work/$label.$round.time"
  fi
}

round() {   # the round's commands, ours and ffmpeg's in turn
  local r=$1
  if wants plain; then
    QT_QPA_PLATFORM=offscreen run velnor "$r" "$build/bench/bench_export" "$work/recording.mov" "$work/velnor.mp4"
  fi
  if wants plain || wants typical; then
    run ffmpeg "$r" ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" \
      -vf scale=1920:1080 "${encode[@]}" -y "$work/ffmpeg.mp4"
  fi
  if wants ramp; then
    QT_QPA_PLATFORM=offscreen run velnor-ramp "$r" "$build/bench/bench_export" ramp "$work/recording.mov" "$work/velnor-ramp.mp4"
    run ffmpeg-ramp "$r" ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" \
      -vf setpts=PTS/2,scale=1920:1080 "${encode[@]}" -y "$work/ffmpeg-ramp.mp4"
  fi
  if wants layers; then
    QT_QPA_PLATFORM=offscreen run velnor-layers "$r" "$build/bench/bench_export" layers "$work/recording.mov" "$work/velnor-layers.mp4"
    # The same plain encode, of the every-layer export's own frames: how much of that export's
    # time the encoder alone needs for its look (film grain costs x264 more than testsrc2 does).
    run ffmpeg-layers "$r" ffmpeg -nostdin -hide_banner -loglevel error -i "$work/velnor-layers.mp4" \
      -vf scale=1920:1080 "${encode[@]}" -y "$work/ffmpeg-layers.mp4"
    run ffmpeg-exact "$r" ffmpeg -nostdin -hide_banner -loglevel error -i "$work/recording.mov" \
      -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 60 -i "$work/layers.yuv" \
      -filter_complex "[0:v]nullsink;[1:v]scale=1920:1080[v]" -map "[v]" "${encode[@]}" -y "$work/ffmpeg-exact.mp4"
  fi
  if wants typical; then
    QT_QPA_PLATFORM=offscreen run velnor-typical "$r" "$build/bench/bench_export" typical "$work/recording.mov" "$work/velnor-typical.mp4"
    run ffmpeg-typical "$r" ffmpeg -nostdin -hide_banner -loglevel error -i "$work/velnor-typical.mp4" \
      -vf scale=1920:1080 "${encode[@]}" -y "$work/ffmpeg-typical.mp4"
  fi
}

median() {   # label: the round whose wall time is the median
  for f in "$work/$1".*.time; do echo "$(cut -d' ' -f1 "$f") $f"; done | sort -n |
    awk '{ line[NR] = $2 } END { print line[int((NR + 1) / 2)] }'
}

report() {   # label: the median round's figures and the frames it made
  local label=$1 file
  file=$(median "$label")
  read -r wall user sys peak <"$file"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/$label.mp4")
  # Ours: how long the encoder waited for frames once the first had come.
  waited=$(sed -n 's/^encoder:.* waited \([0-9.]*\) s.*/, the encoder waited \1 s for frames/p' "${file%.time}.out")
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v m="$peak" -v f="$frames" -v e="$waited" 'BEGIN {
    printf "%-14s %7.2f s wall, %7.2f s CPU, %6.0f MiB peak, %d frames%s\n", l, w, u + s, m / 1024, f, e }'
}

cpuMedian() {   # label: the median of the rounds' CPU times (user and system)
  for f in "$work/$1".*.time; do awk '{ print $2 + $3 }' "$f"; done | sort -n |
    awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

ratio() {   # ours, theirs: the ratios of the median wall and CPU times, and the rounds' own ranges
  local a b ca cb
  read -r a _ <"$(median "$1")"
  read -r b _ <"$(median "$2")"
  ca=$(cpuMedian "$1")
  cb=$(cpuMedian "$2")
  for ((r = 1; r <= rounds; r++)); do
    read -r x xu xs _ <"$work/$1.$r.time"
    read -r y yu ys _ <"$work/$2.$r.time"
    echo "$x $y $(awk -v a="$xu" -v b="$xs" 'BEGIN { print a + b }') $(awk -v a="$yu" -v b="$ys" 'BEGIN { print a + b }')"
  done | awk -v l="$1 / $2" -v a="$a" -v b="$b" -v ca="$ca" -v cb="$cb" '
    { q = $1 / $2; lo = (NR == 1 || q < lo) ? q : lo; hi = (NR == 1 || q > hi) ? q : hi
      c = $3 / $4; clo = (NR == 1 || c < clo) ? c : clo; chi = (NR == 1 || c > chi) ? c : chi }
    END { printf "ratio %-28s (wall time): %.2f (rounds %.2f to %.2f), (CPU time): %.2f (rounds %.2f to %.2f)\n",
                 l, a / b, lo, hi, ca / cb, clo, chi }'
}

peaks() {   # ours, theirs: the ratio of the highest peak memory over the rounds
  local a b
  a=$(cat "$work/$1".*.time | awk '$4 > m { m = $4 } END { print m }')
  b=$(cat "$work/$2".*.time | awk '$4 > m { m = $4 } END { print m }')
  awk -v l="$1 / $2" -v a="$a" -v b="$b" 'BEGIN {
    printf "ratio %-28s (peak memory): %.2f (%.0f MiB / %.0f MiB)\n", l, a / b, a / 1024, b / 1024 }'
}

echo "Exporting ${seconds} s of 1920x1080 at 60 fps with web1080 on $threads cores, $rounds rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))"
if wants layers; then
  # The every-layer frames as composed, for ffmpeg-exact: an export at 800 Mbit/s, decoded once.
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_export" layers --bit-rate 800000000 "$work/recording.mov" \
    "$work/layers-exact.mp4" >/dev/null 2>&1
  ffmpeg -nostdin -hide_banner -loglevel error -i "$work/layers-exact.mp4" -f rawvideo -pix_fmt yuv420p -y "$work/layers.yuv"
  rm -f "$work/layers-exact.mp4"
fi
for ((r = 1; r <= rounds; r++)); do
  round "$r"
done
for label in velnor ffmpeg velnor-ramp ffmpeg-ramp velnor-layers ffmpeg-layers ffmpeg-exact velnor-typical ffmpeg-typical; do
  if ls "$work/$label".*.time >/dev/null 2>&1; then report "$label"; fi
done
if wants plain; then ratio velnor ffmpeg; fi
if wants ramp; then ratio velnor-ramp ffmpeg-ramp; fi
if wants layers; then
  if wants plain; then ratio velnor-layers ffmpeg; fi
  ratio velnor-layers ffmpeg-layers
  ratio velnor-layers ffmpeg-exact
fi
if wants typical; then
  ratio velnor-typical ffmpeg-typical
  ratio velnor-typical ffmpeg
  peaks velnor-typical ffmpeg-typical
  peaks velnor-typical ffmpeg
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
