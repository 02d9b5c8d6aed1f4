#!/usr/bin/env bash
# Recording benchmark: 30 s of a changing 1920x1080 screen at 60 fps, recorded by our
# capture pipeline and then by ffmpeg's x11grab with the same encoder settings (libx264
# ultrafast, zerolatency, keyframe every 60 frames, no B-frames, fragmented MOV). Both run
# on every core, then both on two cores (taskset -c 0,1, or the cores given), as many
# users' machines and CI have. CPU is also given per 10 s recorded.
# Then the same through the screen-sharing portal inside the headless Wayland desktop
# (scripts/with-wayland-env, 1280x720): a terminal scrolling without pause is the changing
# screen; the desktop sends a picture only when it changed, so ticks without a new one
# repeat the last picture (counted as repeated, not dropped).
#   bench/capture-recording.sh [build-folder] [seconds] [two cores, e.g. 6,7]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-30}
two_cores=${3:-0,1}

if [ -n "${VELNOR_WAYLAND_ENV:-}" ]; then
  work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
  foot -e sh -c 'while :; do echo "$(date +%s.%N) $RANDOM $RANDOM $RANDOM $RANDOM"; done' >/dev/null 2>&1 &
  client_pid=$!
  trap 'kill "$client_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  until swaymsg -t get_tree | grep -q '"app_id": "foot"'; do sleep 0.1; done
  record_portal() {   # [taskset prefix...]
    echo "Recording ${seconds} s of a changing Wayland screen at 60 fps through the portal on ${label} (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    "$@" "$build/bench/bench_capture_recording" "$seconds" "$work/portal.mov" portal 2>/dev/null
  }
  label="all $(nproc) cores"
  record_portal
  label="two cores (taskset -c $two_cores)"
  record_portal taskset -c "$two_cores"
  exit 0
fi
if [ -z "${VELNOR_TEST_ENV:-}" ]; then
  "$root/scripts/with-test-env" "$0" "$build" "$seconds" "$two_cores"
  exec "$root/scripts/with-wayland-env" "$0" "$build" "$seconds" "$two_cores"
fi

work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
animator_pid=
cleanup() {
  [ -n "$animator_pid" ] && kill "$animator_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_animator() {
  "$build/bench/bench_screen_animator" $((seconds + 5)) >/dev/null &
  animator_pid=$!
  sleep 0.5
}
stop_animator() {
  kill "$animator_pid" 2>/dev/null || true
  wait "$animator_pid" 2>/dev/null || true
  animator_pid=
}

run_both() {   # [taskset prefix...]
  echo "Recording ${seconds} s of a changing screen at 60 fps on ${label} (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  start_animator
  "$@" "$build/bench/bench_capture_recording" "$seconds" "$work/velnor.mov" 2>/dev/null
  stop_animator

  start_animator
  TIMEFORMAT='%U %S %R'
  { time "$@" ffmpeg -nostdin -hide_banner -loglevel error -stats \
      -f x11grab -framerate 60 -video_size 1920x1080 -draw_mouse 0 -i "$DISPLAY" -t "$seconds" \
      -c:v libx264 -preset ultrafast -tune zerolatency -g 60 -bf 0 -pix_fmt yuv420p \
      -movflags frag_keyframe+empty_moov+default_base_moof -y "$work/x11grab.mov" 2>"$work/ffmpeg.log" ; } 2>"$work/time.txt"
  stop_animator
  read -r user sys wall <"$work/time.txt"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/x11grab.mov")
  drops=$(tr '\r' '\n' <"$work/ffmpeg.log" | grep -o 'drop=[0-9]*' | tail -n1 | cut -d= -f2)
  awk -v f="$frames" -v s="$seconds" -v u="$user" -v y="$sys" -v w="$wall" -v d="${drops:-0}" 'BEGIN {
    printf "x11grab: 1920x1080, %.1f s wall, %d frames written = %.1f fps, dropped %d, CPU %.2f s (%.2f s per 10 s, %.0f%% of one core)\n",
           w, f, f / s, d, u + y, 10 * (u + y) / s, 100 * (u + y) / w }'
}

label="all $(nproc) cores"
run_both
label="two cores (taskset -c $two_cores)"
run_both taskset -c "$two_cores"
