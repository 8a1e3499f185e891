#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only when they are missing.
set -euo pipefail
packages=(cmake make g++ libncurses-dev libgtest-dev nlohmann-json3-dev zlib1g-dev python3 parallel "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing ${missing[*]} (apt-get) ..."
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
# apt's own output is shown only when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
{ "${SUDO[@]}" apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
