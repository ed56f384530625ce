#!/usr/bin/env bash
# Runs cue_overhead against a private PulseAudio null sink (recorded, as in the tests),
# so the figure is the program's own overhead and not the machine's sound setup.
# Usage: bench/cue_overhead.sh <build dir> [calls]   e.g. bench/cue_overhead.sh build/default 20
set -euo pipefail
build=$(realpath "${1:?build dir}")
calls=${2:-20}
scratch=$(mktemp -d)
server=; recorder=
cleanup() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null || true
    [ -n "$server" ] && { kill -CONT "$server"; kill "$server"; wait "$server"; } 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -m 700 "$scratch/run"; mkdir "$scratch/home"
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run PULSE_SERVER=unix:$scratch/run/pulse/native
export ALSA_CONFIG_PATH=$scratch/asound.conf
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$ALSA_CONFIG_PATH"

pulseaudio --daemonize=no -n --exit-idle-time=-1 --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=ci rate=48000 channels=2 norewinds=1" 2>"$scratch/pulse.log" &
server=$!
for _ in $(seq 200); do pactl list short sinks 2>/dev/null | grep -qw ci && break; sleep 0.05; done
# The recorder keeps the null sink at low latency; give it time to settle.
parec -d ci.monitor --latency-msec=10 >/dev/null &
recorder=$!
sleep 2.5

cd "$build/bin"
./cue_overhead tick.wav "$calls"
