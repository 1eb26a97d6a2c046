#!/usr/bin/env bash
# Builds and runs every test: once in a normal build, then the Debian package's checks, then
# once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== Debian package"
bash scripts/test-package.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXA_SANITIZE=ON -DVEXA_BENCH=OFF
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs")

echo "== libFuzzer targets (clang)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVEXA_FUZZ=ON -DVEXA_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target vexa_fuzz
# One minute shared among the targets, at least 10 seconds each, so a new target does not
# lengthen the run by a minute.
fuzzers=(build-fuzz/fuzz/fuzz_*)
seconds=$((60 / ${#fuzzers[@]}))
((seconds >= 10)) || seconds=10
for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=tests/data/${name#fuzz_}
    [ -d "$seeds" ] || seeds=
    echo "== $name, $seconds seconds"
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" $seeds
done
