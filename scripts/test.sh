#!/usr/bin/env bash
# Builds everything and runs every test: the suite, the suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, the suite in a portable build, and a short run of every
# fuzz target. JOBS sets how many compilers and tests run at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-dev groff-base tmux strace chromium
# The browser tests run on node; a machine without it gets Debian's.
command -v node >/dev/null || scripts/deps.sh nodejs npm
jobs=${JOBS:-$(nproc)}

JOBS=$jobs scripts/build.sh
(cd build && ctest --output-on-failure -j"$jobs")

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAMBRIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")

echo "== the suite in a portable build: no vector instructions, the plain fast paths alone"
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIX_PORTABLE=ON >/dev/null
cmake --build build-portable -j"$jobs"
(cd build-portable && ctest --output-on-failure -j"$jobs")

echo "== fuzz targets, a short run each"
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIX_FUZZ=ON -DTAMBRIX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure -j"$jobs")
