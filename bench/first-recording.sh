#!/usr/bin/env bash
# First recording after launch against the second: each run is a fresh process that records
# the changing 1920x1080 screen twice (a three-second countdown before each, as the
# application counts down) and prints the frames each recording dropped; with the encoder
# warmed during the countdown, as the application does, and cold; each also with filmstrips
# of a 1080p movie under way on every background thread when the first countdown begins.
#   bench/first-recording.sh [build-folder] [seconds] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-5}
runs=${3:-3}

if [ -z "${VELNOR_TEST_ENV:-}" ]; then
  exec "$root/scripts/with-test-env" "$0" "$build" "$seconds" "$runs"
fi

work=$(mktemp -d /tmp/velnor-bench-XXXXXX)
animator_pid=
cleanup() {
  [ -n "$animator_pid" ] && kill "$animator_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=60 -t 20 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -y "$work/launch.mov"

for run in $(seq 1 "$runs"); do
  echo "Run $run: two recordings of ${seconds} s at 60 fps in a new process (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  for mode in warmed cold warmed+launch cold+launch; do
    options=()
    case "$mode" in cold*) options+=(--cold) ;; esac
    case "$mode" in *launch) options+=(--launch-work "$work/launch.mov") ;; esac
    echo "  $mode"
    "$build/bench/bench_screen_animator" $((2 * seconds + 10)) >/dev/null &
    animator_pid=$!
    sleep 0.5
    mkdir -p "$work/run-$run-$mode"
    "$build/bench/bench_first_recording" "$seconds" "$work/run-$run-$mode" "${options[@]}" 2>/dev/null
    kill "$animator_pid" 2>/dev/null || true
    wait "$animator_pid" 2>/dev/null || true
    animator_pid=
  done
done
