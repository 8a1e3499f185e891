#!/usr/bin/env bash
# Builds tambrix and tambrix-outlook (the programs only, not the tests and benchmarks) and
# starts tambrix.
#   scripts/start.sh [/DEBUG]                 a fresh copy of the demo pool in pool/ (scratch, ignored by git)
#   scripts/start.sh --season DIR [/DEBUG]    the pool in DIR, made empty if it does not exist yet
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/deps.sh
mkdir -p build
log=build/start.log
# Each step says what it does; its own output is shown only when it fails.
step() {
  echo "$1"
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
}
[ -f build/CMakeCache.txt ] || step "Configuring the build in build/ ..." cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "Building build/tambrix and build/tambrix-outlook ..." cmake --build build --target tambrix tambrix-outlook -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if [ "${1:-}" = "--season" ]; then
  [ $# -ge 2 ] || { echo "usage: scripts/start.sh --season DIR" >&2; exit 1; }
  mkdir -p "$2"
  cd "$2"
  shift 2
else
  rm -rf pool
  cp -r examples/demo pool
  cd pool
fi
exec "$top/build/tambrix" "$@"
