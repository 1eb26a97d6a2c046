#!/usr/bin/env bash
# Builds the Debian package OUTDIR/vexatun_<version>_<arch>.deb (OUTDIR: build/ by default)
# in a build tree of its own, build-pkg: Release with Debian's build flags (hardening), the
# prefix /usr, no tests or benchmarks, the programs stripped as dh_strip strips them. Prints
# the package's path last.
#   bash scripts/package.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build}
for tool in cmake ninja cpack dpkg-buildflags dpkg-shlibdeps rsvg-convert gzip strip; do
    if ! command -v "$tool" >/dev/null; then
        echo "package.sh: $tool is missing (bash scripts/deps.sh installs it)" >&2
        exit 2
    fi
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc)

# Debian's flags with every hardening feature; no debug information (the binaries are
# stripped), and the source folder mapped to "." so that no build path ends up in them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVEXA_BENCH=OFF -DVEXA_DEBIAN_PACKAGE=ON -DVEXA_REQUIRE_PNG_ICONS=ON -DVEXA_UDEV_RULES_DIR= \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
cmake --build build-pkg -j "$jobs" --target vexatun-package-files
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
    build-pkg/VexaTun build-pkg/vexatun-cli build-pkg/zolbrak

rm -rf build-pkg/cpack
(cd build-pkg && cpack -G DEB -B "$PWD/cpack")
debs=(build-pkg/cpack/vexatun_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: cpack made no single package: ${debs[*]}" >&2
    exit 1
fi
mv -f "${debs[0]}" "$out/"
echo "$out/$(basename "${debs[0]}")"
