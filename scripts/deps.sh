#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that the build needs and are missing. --all adds what the
# whole test suite needs: GoogleTest, clang with libFuzzer, clang-tidy and clang-format,
# libabigail, valgrind, Google Benchmark, Debian's Soong tools, the arm64 cross compiler and
# qemu, and arm64 liblog and GoogleTest.
set -euo pipefail

packages=(cmake make g++ pkg-config android-liblog-dev libcli11-dev nlohmann-json3-dev
          libturbojpeg0-dev)
if [ "${1:-}" = "--all" ]; then
  packages+=(libgtest-dev clang libclang-rt-14-dev clang-tidy clang-format abigail-tools
             valgrind libbenchmark-dev blueprint-tools mini-soong g++-aarch64-linux-gnu qemu-user
             android-liblog-dev:arm64 libgtest-dev:arm64 libturbojpeg0-dev:arm64)
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# arm64 packages come from Debian's multiarch lists.
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' &&
   ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${as_root[@]}" dpkg --add-architecture arm64
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
