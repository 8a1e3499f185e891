#!/usr/bin/env bash
# Builds tambrix and starts it in a scratch pool directory, pool/, that git ignores.
# With --demo the pool starts as a fresh copy of the demo pool in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p pool
cd pool
exec ../build/tambrix "$@"
