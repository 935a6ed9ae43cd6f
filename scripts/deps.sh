#!/usr/bin/env bash
# Installs the Debian packages that the build needs and are missing. --all adds what the
# whole test suite needs beyond the host build.
set -euo pipefail

packages=(cmake make g++ libgtest-dev android-liblog-dev)
if [ "${1:-}" = "--all" ]; then
  packages+=()
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
