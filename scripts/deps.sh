#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that the build needs and are missing. --all adds what the
# whole test suite needs: GoogleTest, clang with libFuzzer, clang-tidy and clang-format,
# libabigail, valgrind, Google Benchmark, Debian's Soong tools, the arm64 cross compiler and
# qemu, arm64 liblog, GoogleTest, libjpeg-turbo, libsepol and libarchive, and the inspector's
# test tools (adb, bubblewrap, mksh, toybox, checkpolicy, groff).
# When nothing is missing it installs nothing and asks no package list. Without root it goes
# through sudo; without sudo either it prints the command to run as root and exits 1.
set -euo pipefail

packages=(cmake make g++ pkg-config android-liblog-dev libcli11-dev nlohmann-json3-dev
          libturbojpeg0-dev)
if [ "${1:-}" = "--all" ]; then
  packages+=(libgtest-dev clang libclang-rt-14-dev clang-tidy clang-format abigail-tools
             valgrind libbenchmark-dev blueprint-tools mini-soong g++-aarch64-linux-gnu qemu-user
             adb bubblewrap mksh toybox checkpolicy libsepol-dev libarchive-dev groff-base
             android-liblog-dev:arm64 libgtest-dev:arm64 libturbojpeg0-dev:arm64
             libsepol-dev:arm64 libarchive-dev:arm64)
fi

native=$(dpkg --print-architecture)

# dpkg-query prints one status per installed architecture of a multiarch package, so each line
# is matched with its architecture: the one named after the colon, else the native one or all.
installed() {
  local arch=${1#*:} line w
  local want=("$arch install ok installed")
  [ "$arch" != "$1" ] || want=("$native install ok installed" "all install ok installed")
  while IFS= read -r line; do
    for w in "${want[@]}"; do [ "$line" != "$w" ] || return 0; done
  done < <(dpkg-query -W -f='${Architecture} ${Status}\n' "$1" 2>/dev/null || true)
  return 1
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# arm64 packages come from Debian's multiarch lists.
steps=()
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' &&
   ! dpkg --print-foreign-architectures | grep -qx arm64; then
  steps+=("dpkg --add-architecture arm64")
fi
steps+=("apt-get update -qq"
        "apt-get install -y -qq --no-install-recommends ${missing[*]}")

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "missing: ${missing[*]}" >&2
    echo "not root and no sudo; as root, run:" >&2
    for step in "${steps[@]}"; do echo "  $step" >&2; done
    exit 1
  fi
  as_root=(sudo)
fi
echo "installing: ${missing[*]}"
for step in "${steps[@]}"; do
  # The steps are words without quoting: package names and options.
  read -r -a words <<< "$step"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${words[@]}"
done
