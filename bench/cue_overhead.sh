#!/usr/bin/env bash
# Runs cue_overhead against a private PulseAudio null sink (bench/with-pulse), so the
# figure is the program's own overhead and not the machine's sound setup.
# Usage: bench/cue_overhead.sh <build dir> [calls]   e.g. bench/cue_overhead.sh build/default 20
set -euo pipefail
here=$(dirname "$(realpath "$0")")
bin=$(realpath "${1:?build dir}")/bin
calls=${2:-20}
cd "$bin"
exec "$here/with-pulse" ./cue_overhead tick.wav "$calls"
