#!/usr/bin/env bash
# Configures and builds into build/ (extra arguments go to cmake's configure step; JOBS
# sets how many compilers run at once).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}"
