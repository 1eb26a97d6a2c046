#!/usr/bin/env bash
# Takes the picture of the main window after Read Entire EEP under a virtual X server (Xvfb)
# and writes it to docs/main-window.png (or the path given): the README's picture and the
# AppStream screenshot. Runs the real window on the simulated set with a throw-away
# configuration store, EEPROM files and backup folder, so nothing on this machine is read or
# changed. The window is drawn at 1.5 times its size (QT_SCALE_FACTOR), so the picture is wider
# than the 620 pixels AppStream asks for.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/main-window.png}
mkdir -p "$(dirname "$out")"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j2 --target window_screenshots
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/tests/shell/window_screenshots --main-window "$out"
echo "Screenshot written to $out"
