#!/usr/bin/env bash
# Takes a screenshot of the main window under a virtual X server (Xvfb) and writes it to
# docs/main-window.png (or the path given). Runs on the simulated set with a throw-away
# configuration store, so nothing on this machine is read or changed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/main-window.png}
if [ ! -x build/VexaTun ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build --target VexaTun
fi
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
out=$1
work=$2
VEXATUN_PORTIO=sim VEXATUN_CONFIG_DIR="$work/config" VEXATUN_SIM_DIR="$work/sim" \
    ./build/VexaTun &
pid=$!
# Wait until the window is mapped and painted.
id=""
for _ in $(seq 1 100); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/" Vexa-Tun 2/ {print $1; exit}')
    [ -n "$id" ] && break
    sleep 0.1
done
if [ -z "$id" ]; then
    echo "VexaTun did not open its window" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
fi
sleep 1
import -window "$id" "$out"
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
chmod +x "$work/inner.sh"
xvfb-run -a -s "-screen 0 800x600x24" "$work/inner.sh" "$out" "$work"
echo "Screenshot written to $out"
