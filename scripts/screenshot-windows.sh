#!/usr/bin/env bash
# Takes the pictures of the window's commands (adapter menu, backups, wiring detection,
# compare) to docs/window-*.png under a virtual X server (Xvfb), on the simulated set with a
# throw-away configuration store, backup folder and EEPROM files.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j2 --target window_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/tests/shell/window_screenshots "$out"
