#!/usr/bin/env bash
# Builds VexaTun and starts it. Without a parallel port it runs on the simulated set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
exec ./build/VexaTun "$@"
