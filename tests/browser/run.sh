#!/bin/sh
# Runs the entry page's browser test: installs its node packages on first use.
set -e
cd "$(dirname "$0")"
[ -d node_modules ] || npm ci --no-audit --no-fund --silent
exec node entry_page_test.js "$@"
