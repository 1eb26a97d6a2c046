#!/usr/bin/env bash
# Renders the five settings pages and the value edit dialog to docs/settings-*.png,
# under Xvfb when it is installed (offscreen otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j2 --target settings_screenshots
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/tests/settings/settings_screenshots docs
else
    QT_QPA_PLATFORM=offscreen build/tests/settings/settings_screenshots docs
fi
