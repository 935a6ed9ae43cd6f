#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that the build needs and are missing (the inspector's libsepol
# and libarchive among them). --all adds what the whole test suite needs: GoogleTest, clang with
# libFuzzer, clang-tidy and clang-format, libabigail, valgrind, Google Benchmark, Debian's Soong
# tools, the arm64 cross compiler with its static glibc (for the phone's probe) and qemu, and
# what the inspector's tests use (adb, bubblewrap, mksh, toybox, checkpolicy, groff, jq, dtc);
# for the arm64 build, liblog, GoogleTest, libjpeg-turbo, libsepol and libarchive.
# When nothing is missing it installs nothing and asks no package list. Without root it goes
# through sudo; without sudo either it prints the command to run as root and exits 1.
set -euo pipefail

packages=(cmake make g++ pkg-config android-liblog-dev libcli11-dev nlohmann-json3-dev
          libsepol-dev libarchive-dev libturbojpeg0-dev libcairo2-dev)
if [ "${1:-}" = "--all" ]; then
  packages+=(libgtest-dev clang libclang-rt-14-dev clang-tidy clang-format abigail-tools
             valgrind libbenchmark-dev blueprint-tools mini-soong g++-aarch64-linux-gnu
             libc6-dev-arm64-cross qemu-user
             adb bubblewrap mksh toybox checkpolicy groff-base jq device-tree-compiler
             android-liblog-dev:arm64 libgtest-dev:arm64 libturbojpeg0-dev:arm64
             libsepol-dev:arm64 libarchive-dev:arm64)
fi

native=$(dpkg --print-architecture)

# One query for all, each package by its exact name (pkg:arch for another architecture). It
# prints a line per installed architecture of a multiarch package, so each package is matched
# with its architecture: the one named after the colon, else the native one or all.
declare -A installed=()
while read -r name arch status; do
  [ "$status" != "install ok installed" ] || installed[$name:$arch]=1
done < <(dpkg-query -W -f='${Package} ${Architecture} ${Status}\n' "${packages[@]}" 2>/dev/null ||
         true)
missing=()
for p in "${packages[@]}"; do
  name=${p%%:*} arch=${p#*:}
  if [ "$arch" != "$p" ]; then
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  else
    [ -n "${installed[$name:$native]:-}${installed[$name:all]:-}" ] || missing+=("$p")
  fi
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
