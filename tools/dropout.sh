#!/usr/bin/env bash
# The dropout test: the game plays through a private PulseAudio server (a null sink) beside
# one busy loop per core, the sink's monitor is recorded, and every tone in the recording is
# checked against the sound queue's schedule: onset, length, frequency, no break inside; and
# the server's stream must never have run dry.
#   tools/dropout.sh [N] [--stall MS] [--no-load] [--server pulseaudio|pipewire] [--quantum Q]
# N plays (default 1); --stall also holds the sound output's thread up for MS ms every 400 ms;
# --server pipewire plays through PipeWire's pulse server (with its session manager and a
# session bus of its own) instead of PulseAudio; --quantum forces PipeWire's graph to Q frames
# a cycle (virtual machines often run at 1024).
# Needs the dropout_play target of the build directory $BUILD (default build-test) and
# tools/setup.sh dropout. The load is one busy loop per core, whatever JOBS is.
# Exit status 1 if any play had a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
plays=1
stall=0
load=1
server=pulseaudio
quantum=
while (($#)); do
  case "$1" in
    --stall) stall="$2"; shift 2 ;;
    --no-load) load=0; shift ;;
    --server) server="$2"; shift 2 ;;
    --quantum) quantum="$2"; shift 2 ;;
    *) plays="$1"; shift ;;
  esac
done
build="${BUILD:-build-test}"
player="$build/dropout_play"
case "$server" in
  pulseaudio | pipewire) ;;
  *) echo "dropout: no such server: $server" >&2; exit 2 ;;
esac
tools/setup.sh --check dropout
[ -x "$player" ] || { echo "dropout: build $player first (cmake --build $build --target dropout_play)" >&2; exit 2; }

dir=$(mktemp -d /tmp/cooldad-dropout-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "dropout: kept $dir" >&2; else rm -rf "$dir"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/xdg" XDG_CONFIG_HOME="$dir/config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR/pulse" "$XDG_CONFIG_HOME"
socket="$XDG_RUNTIME_DIR/pulse/native"
export PULSE_SERVER="unix:$socket"
# The stalls of --stall take core 0 from the game's audio threads; the server is kept off it,
# so that what is measured is the game's buffering, not a stalled server.
server_cpus=()
(($(nproc) > 1)) && server_cpus=(taskset -c "1-$(($(nproc) - 1))")
if [ "$server" = pulseaudio ]; then
  # At debug level the server logs each time a stream it plays from ran dry ("Implicit
  # underrun").
  dry_pattern="Implicit underrun"
  "${server_cpus[@]}" pulseaudio --log-level=debug --daemonize=no --system=false --exit-idle-time=-1 -n \
    --use-pid-file=no --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
    --load="module-null-sink sink_name=tap rate=48000 channels=1" >"$dir/server.log" 2>&1 &
  pids+=($!)
else
  # PipeWire's pulse server tells a client each time its stream ran dry, and logs it at info
  # level ("UNDERFLOW"). The session manager, which links streams to sinks, wants a session bus.
  dry_pattern="UNDERFLOW"
  "${server_cpus[@]}" dbus-daemon --session --address="unix:path=$dir/bus" --nofork --nopidfile \
    >"$dir/bus.log" 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
  for _ in $(seq 100); do [ -S "$dir/bus" ] && break; sleep 0.05; done
  "${server_cpus[@]}" pipewire >"$dir/pipewire.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
  "${server_cpus[@]}" wireplumber >"$dir/wireplumber.log" 2>&1 &
  pids+=($!)
  PIPEWIRE_DEBUG="2,mod.protocol-pulse:3" "${server_cpus[@]}" pipewire-pulse >"$dir/server.log" 2>&1 &
  pids+=($!)
fi
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
if [ "$server" = pipewire ]; then
  [ -z "$quantum" ] || pw-metadata -n settings 0 clock.force-quantum "$quantum" >/dev/null
  # Refused ("Not supported") while the session manager is still starting, on a busy machine.
  for _ in $(seq 50); do
    pactl load-module module-null-sink sink_name=tap rate=48000 channels=1 >/dev/null 2>&1 && break
    sleep 0.1
  done
  for _ in $(seq 100); do pactl list short sinks | grep -q tap && break; sleep 0.05; done
fi
pactl set-default-sink tap

if ((load)); then
  for _ in $(seq "$(nproc)"); do
    bash -c 'while :; do :; done' &
    pids+=($!)
  done
fi

failed=0
total_breaks=0
for n in $(seq "$plays"); do
  wav="$dir/play$n.wav"
  parecord --device=tap.monitor --format=s16le --rate=48000 --channels=1 --file-format=wav \
    --latency-msec=20 "$wav" &
  recorder=$!
  pids+=("$recorder")
  # parecord writes nothing for about a second; the first tones must not be missed.
  for _ in $(seq 200); do
    [ -f "$wav" ] && [ "$(stat -c %s "$wav")" -gt 48000 ] && break
    sleep 0.05
  done
  (
    while sleep 2; do
      pactl list sink-inputs 2>/dev/null | grep -E "Buffer Latency|Sink Latency" | tr -d '\t' |
        paste -sd' ' || true
    done
  ) >"$dir/latency$n.txt" &
  sampler=$!
  pids+=("$sampler")
  dry_before=$(grep -c "$dry_pattern" "$dir/server.log" || true)
  args=(play "$dir/schedule$n.txt")
  ((stall > 0)) && args+=(--stall "$stall")
  start=$(date +%s%N)
  "$player" "${args[@]}"
  seconds=$((($(date +%s%N) - start) / 1000000000))
  kill "$sampler" 2>/dev/null || true
  sleep 0.3
  kill -INT "$recorder"
  wait "$recorder" 2>/dev/null || true
  echo "== play $n of $plays (${seconds} s, $server${quantum:+ at quantum $quantum}, load $load, stall ${stall} ms)"
  latency=$(grep -m1 "Buffer" "$dir/latency$n.txt" || true)
  [ -n "$latency" ] && echo "server: $latency"
  if ! out=$("$player" check "$dir/schedule$n.txt" "$wav"); then failed=1; fi
  echo "$out"
  # A stream that ran dry may still sound whole (the sink rewinds and renders again what came
  # late), but the buffering has failed.
  dry=$(($(grep -c "$dry_pattern" "$dir/server.log" || true) - dry_before))
  echo "server: the stream ran dry $dry times"
  ((dry == 0)) || failed=1
  breaks=$(echo "$out" | sed -n 's/.*breaks \([0-9]*\),.*/\1/p')
  total_breaks=$((total_breaks + ${breaks:-0}))
done
echo "== $plays plays: $total_breaks breaks in all"
exit "$failed"
