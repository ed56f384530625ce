#!/usr/bin/env bash
# Start-up (process start to window mapped) and peak memory of the program beside a bare
# Qt window with the same controls, under a private X server with a window manager.
# Usage: bench/window_startup.sh [RUNS] (default 15); build/default must be built.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
bin=${QUIBRELLE_BUILD:-build/default}/bin
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=
tests/ui/with-xserver bash -c "
    echo '== quibrelle'; '$bin/time_to_map' $runs '$bin/quibrelle' | tail -n1
    echo '== bare Qt window'; '$bin/time_to_map' $runs '$bin/bare_qt_window' | tail -n1
"
