#!/usr/bin/env bash
# Installs what building, running and testing VexaTun needs on Debian (run as root).
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev
      pkg-config libusb-1.0-0-dev
      libbenchmark-dev xvfb xauth imagemagick fonts-dejavu-core srecord binutils
      sigrok-cli
      # the Debian package and its checks (scripts/package.sh, scripts/test-package.sh)
      dpkg-dev librsvg2-bin lintian appstream desktop-file-utils man-db groff-base file
      bash-completion)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
