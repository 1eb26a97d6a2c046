#!/usr/bin/env bash
# Start-up of the window beside a bare Qt window (the credits program): time from start to a
# mapped window, in paired runs under a virtual X server (Xvfb), medians and their ratio.
#   bash scripts/startup-ratio.sh [PAIRS]      (default 7; run it on a quiet machine)
# Runs on the simulated set with a throw-away configuration store, as the screenshots do.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-7}
if [ ! -x build/VexaTun ] || [ ! -x build/zolbrak ] || [ ! -x build/bench/startup_map ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build --target VexaTun zolbrak startup_map
fi
work=$(mktemp -d)
mkdir -m 700 "$work/runtime"
trap 'rm -rf "$work"' EXIT
VEXATUN_PORTIO=sim VEXATUN_CONFIG_DIR="$work/config" VEXATUN_SIM_DIR="$work/sim" \
    VEXATUN_BACKUP_DIR="$work/backups" XDG_RUNTIME_DIR="$work/runtime" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/bench/startup_map -n "$pairs" build/VexaTun build/zolbrak
