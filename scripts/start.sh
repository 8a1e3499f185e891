#!/usr/bin/env bash
# Builds tambrix and starts it.
#   scripts/start.sh [/DEBUG]                 a fresh copy of the demo pool in pool/ (scratch, ignored by git)
#   scripts/start.sh --season DIR [/DEBUG]    the pool in DIR, made empty if it does not exist yet
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/build.sh >/dev/null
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
